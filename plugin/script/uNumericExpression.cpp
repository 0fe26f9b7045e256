#include "plugin/script/uNumericExpression.h"

#include <cmath>

void TNumericExpression::Emit(TCode code, int32_t slot, double value) {
    ops_.push_back({code, slot, value});
    stackSize_ += code == opNumber || code == opVariable ? 1 : code == opNegate ? 0 : -1;
    if (stackSize_ > maxStack_) maxStack_ = stackSize_;
}

bool TNumericExpression::Compile(const TBasicParser& parser, int32_t start) {
    ops_.clear();
    stackSize_ = maxStack_ = 0;
    int32_t at = start;
    if (!Whole(parser, at, 0) || maxStack_ > kMaxDepth) return false;
    end_ = at;
    return true;
}

// An expression as a whole: a sum followed by what may end an expression.
bool TNumericExpression::Whole(const TBasicParser& parser, int32_t& at, int depth) {
    return Sum(parser, at, depth) && EndsExpression(parser.Token(at).kind);
}

bool TNumericExpression::Sum(const TBasicParser& parser, int32_t& at, int depth) {
    if (!Product(parser, at, depth)) return false;
    for (;;) {
        const TTokenKind op = parser.Token(at).kind;
        if (op != tkPlus && op != tkMinus) return true;
        ++at;
        if (!Product(parser, at, depth)) return false;
        Emit(op == tkPlus ? opAdd : opSubtract);
    }
}

bool TNumericExpression::Product(const TBasicParser& parser, int32_t& at, int depth) {
    if (!Power(parser, at, depth)) return false;
    for (;;) {
        const TTokenKind op = parser.Token(at).kind;
        if (op != tkTimes && op != tkDivide && op != tkMod) return true;
        ++at;
        if (!Power(parser, at, depth)) return false;
        Emit(op == tkTimes ? opMultiply : op == tkDivide ? opDivide : opMod);
    }
}

// The exponent binds to the right: a ^ b ^ c is a ^ (b ^ c).
bool TNumericExpression::Power(const TBasicParser& parser, int32_t& at, int depth) {
    if (!Primary(parser, at, depth)) return false;
    if (parser.Token(at).kind != tkPower) return true;
    if (depth >= kMaxDepth) return false;
    ++at;
    if (!Power(parser, at, depth + 1)) return false;
    Emit(opPower);
    return true;
}

bool TNumericExpression::Primary(const TBasicParser& parser, int32_t& at, int depth) {
    if (depth >= kMaxDepth) return false;
    const TScriptToken& token = parser.Token(at);
    switch (token.kind) {
    case tkNumber:
        Emit(opNumber, 0, token.value);
        ++at;
        return true;
    case tkIdentifier:
        Emit(opVariable, VariableSlot(token.value));
        ++at;
        return true;
    case tkMinus:
        ++at;
        if (!Primary(parser, at, depth + 1)) return false;
        Emit(opNegate);
        return true;
    case tkOpenParen:
        ++at;
        if (!Whole(parser, at, depth + 1) || parser.Token(at).kind != tkCloseParen) return false;
        ++at;
        return true;
    default:
        return false;
    }
}

bool TNumericExpression::Evaluate(const TVariable* variables, double& result) const {
    double stack[kMaxDepth];
    int top = -1;
    for (const TOp& op : ops_) {
        switch (op.code) {
        case opNumber:
            stack[++top] = op.value;
            continue;
        case opVariable: {
            const TVariable& variable = variables[op.slot];
            // Anything but a plain number is the walk's to read or to report.
            if (variable.type != vtNumber || !variable.text.empty()) return false;
            stack[++top] = variable.value;
            continue;
        }
        case opNegate:
            stack[top] = -stack[top];
            continue;
        default:
            break;
        }
        const double right = stack[top--];
        double& left = stack[top];
        switch (op.code) {
        case opAdd: left = left + right; break;
        case opSubtract: left = left - right; break;
        case opMultiply: left = left * right; break;
        // A zero divisor gives no finite result, and so the general way's error.
        case opDivide: left = left / right; break;
        case opMod: left = std::fmod(left, right); break;
        default: left = std::pow(left, right); break;
        }
        if (!std::isfinite(left)) return false;
    }
    result = stack[0];
    return true;
}
