#pragma once
// An expression of numbers and variables (arithmetic, comparisons, AND, OR), read once from the
// token table into a stack program that runs without the cursor. It only ever gives the result the
// cursor walk would give: whenever that walk would raise an error (a variable that is not a plain
// number, a division by zero, an overflow) it gives nothing and the walk runs instead.
#include "plugin/script/uBasicParser.h"
#include "plugin/script/uScriptValues.h"

#include <cstdint>
#include <vector>

class TNumericExpression {
public:
    // False when the expression at `start` holds anything else (texts, calls, NOT, ...),
    // nests deeply or does not end where an expression may end.
    bool Compile(const TBasicParser& parser, int32_t start);
    // The position of the token that ends the expression.
    int32_t End() const { return end_; }
    bool Evaluate(const TVariable* variables, double& result) const;

private:
    enum TCode : uint8_t {
        opNumber, opVariable, opNegate, opAdd, opSubtract, opMultiply, opDivide, opMod, opPower,
        opEqual, opNotEqual, opLess, opLessEqual, opGreater, opGreaterEqual, opAnd, opOr,
    };
    struct TOp {
        TCode code;
        int32_t slot;
        double value;
    };
    // The commonest forms run without the stack: one operand, or one operation on two operands.
    enum TShape : uint8_t { shOperand, shPair, shStack };
    // Deeper expressions take the walk, whose own nesting limit then applies.
    static constexpr int kMaxDepth = 32;

    static bool Operand(const TOp& op, const TVariable* variables, double& value);
    static double Apply(TCode code, double left, double right);
    bool EvaluateStack(const TVariable* variables, double& result) const;

    bool Or(const TBasicParser& parser, int32_t& at, int depth);
    bool And(const TBasicParser& parser, int32_t& at, int depth);
    bool Comparison(const TBasicParser& parser, int32_t& at, int depth);
    bool Sum(const TBasicParser& parser, int32_t& at, int depth);
    bool Product(const TBasicParser& parser, int32_t& at, int depth);
    bool Power(const TBasicParser& parser, int32_t& at, int depth);
    bool Primary(const TBasicParser& parser, int32_t& at, int depth);
    bool Whole(const TBasicParser& parser, int32_t& at, int depth);
    void Emit(TCode code, int32_t slot = 0, double value = 0.0);

    std::vector<TOp> ops_;
    TShape shape_ = shStack;
    int32_t end_ = 0;
    int stackSize_ = 0;
    int maxStack_ = 0;
};
