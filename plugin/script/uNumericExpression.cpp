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
    auto isOperand = [](const TOp& op) { return op.code == opNumber || op.code == opVariable; };
    if (ops_.size() == 1) shape_ = shOperand;
    else if (ops_.size() == 3 && isOperand(ops_[0]) && isOperand(ops_[1])) shape_ = shPair;
    else shape_ = shStack;
    return true;
}

// An expression as a whole, followed by what may end an expression.
bool TNumericExpression::Whole(const TBasicParser& parser, int32_t& at, int depth) {
    return Or(parser, at, depth) && EndsExpression(parser.Token(at).kind);
}

bool TNumericExpression::Or(const TBasicParser& parser, int32_t& at, int depth) {
    if (!And(parser, at, depth)) return false;
    while (parser.Token(at).kind == tkOr) {
        ++at;
        if (!And(parser, at, depth)) return false;
        Emit(opOr);
    }
    return true;
}

bool TNumericExpression::And(const TBasicParser& parser, int32_t& at, int depth) {
    if (!Comparison(parser, at, depth)) return false;
    while (parser.Token(at).kind == tkAnd) {
        ++at;
        if (!Comparison(parser, at, depth)) return false;
        Emit(opAnd);
    }
    return true;
}

// One comparison at most: a second one is the walk's error to report.
bool TNumericExpression::Comparison(const TBasicParser& parser, int32_t& at, int depth) {
    if (!Sum(parser, at, depth)) return false;
    TCode code = opEqual;
    switch (parser.Token(at).kind) {
    case tkEquals: code = opEqual; break;
    case tkNotEqual: code = opNotEqual; break;
    case tkLess: code = opLess; break;
    case tkLessEqual: code = opLessEqual; break;
    case tkGreater: code = opGreater; break;
    case tkGreaterEqual: code = opGreaterEqual; break;
    default: return true;
    }
    ++at;
    if (!Sum(parser, at, depth)) return false;
    Emit(code);
    return true;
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

inline bool TNumericExpression::Operand(const TOp& op, const TVariable* variables, double& value) {
    if (op.code == opNumber) {
        value = op.value;
        return true;
    }
    const TVariable& variable = variables[op.slot];
    // Anything but a plain number is the general way's to read or to report.
    if (variable.type != vtNumber || !variable.text.empty()) return false;
    value = variable.value;
    return true;
}

// A zero divisor gives no finite result, and so the general way's error.
inline double TNumericExpression::Apply(TCode code, double left, double right) {
    switch (code) {
    case opAdd: return left + right;
    case opSubtract: return left - right;
    case opMultiply: return left * right;
    case opDivide: return left / right;
    case opMod: return std::fmod(left, right);
    case opPower: return std::pow(left, right);
    case opAnd: return left * right;
    case opOr: return left != 0 || right != 0 ? 1.0 : 0.0;
    default: break;
    }
    // Ordered as the walk orders them, so that a NaN an INPUT gave compares as it does there.
    const int order = left < right ? -1 : left > right ? 1 : 0;
    bool result = false;
    switch (code) {
    case opEqual: result = order == 0; break;
    case opNotEqual: result = order != 0; break;
    case opLess: result = order < 0; break;
    case opLessEqual: result = order <= 0; break;
    case opGreater: result = order > 0; break;
    default: result = order >= 0; break;
    }
    return result ? 1.0 : 0.0;
}

bool TNumericExpression::Evaluate(const TVariable* variables, double& result) const {
    switch (shape_) {
    case shOperand: return Operand(ops_[0], variables, result);
    case shPair: {
        double left = 0.0, right = 0.0;
        if (!Operand(ops_[0], variables, left) || !Operand(ops_[1], variables, right)) return false;
        result = Apply(ops_[2].code, left, right);
        return std::isfinite(result);
    }
    default: return EvaluateStack(variables, result);
    }
}

bool TNumericExpression::EvaluateStack(const TVariable* variables, double& result) const {
    double stack[kMaxDepth + 1];
    double* top = stack; // the last value pushed, stack[0] unused
    for (const TOp& op : ops_) {
        if (op.code == opNumber || op.code == opVariable) {
            if (!Operand(op, variables, *++top)) return false;
        } else if (op.code == opNegate) {
            *top = -*top;
        } else {
            --top;
            *top = Apply(op.code, top[0], top[1]);
            if (!std::isfinite(*top)) return false;
        }
    }
    result = *top;
    return true;
}
