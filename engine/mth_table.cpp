/*
 * Holds the stack routines that a compiled formula is made of and finds them by signature. A
 * routine gets its arguments from Args, which also moves the stack depth, so each table entry only
 * computes on the slots it is handed. Values come from three places: the stack, the operand of the
 * current program line, and the variables the caller set on the compiler. The number of "n" in a
 * signature must equal the count its routine passes to Args, or the depth is wrong for every later
 * line. FindMathEntry turns a signature into an index, which MathEntry turns back into the entry.
 */
#include "engine/mth_table.h"

#include "core/ImaBW.h"
#include "core/ImaMask.h"

#include "core/LibNumeric.h"

#include <algorithm>
#include <cmath>

// Every routine takes its k arguments from the top k slots, the first deepest, and leaves its
// result in the first argument's slot.
struct TMathBuiltins {
    // depth_ counts the values on the stack. Taking k arguments and leaving one result changes it
    // by 1 - k: with depth 5 and k = 2 it becomes 4 and the result slot is stack_[3], with the
    // second argument still readable in stack_[4]. With k = 0 the depth grows to 6 and the new
    // slot stack_[5] holds an old value, so the routine must assign it. Bounds are not checked
    // here; the limit is kept when the formula is compiled.
    static double* Args(TMathCompiler& c, int k) {
        c.depth_ -= k - 1;
        return &c.stack_[c.depth_ - 1];
    }
    // Meaningful only while current_ points at the line being run; _push is the one entry that
    // reads it.
    static double Operand(const TMathCompiler& c) { return c.current_->Operand; }
    // Draws from the compiler's own generator, so the values depend on the last SeedRandom and on
    // how many draws came before.
    static double Uniform(TMathCompiler& c) { return c.random_.Uniform(); }

    static void SquareRoot(TMathCompiler& c) {
        double* a = Args(c, 1);
        a[0] = std::sqrt(a[0]);
    }

    // Arguments are evaluated before the routine runs, so "if" and its relatives choose between
    // finished values: both branches are computed, and an rnd in the branch not taken still uses
    // up a number. Comparisons leave 1 or 0, and any value other than 0 counts as true. Names may
    // repeat with different argument counts, as v and m do.
    static constexpr TMathEntry Table[] = {
        {"abs@n", [](TMathCompiler& c) { double* a = Args(c, 1); a[0] = std::fabs(a[0]); }},
        {"ln@n", [](TMathCompiler& c) { double* a = Args(c, 1); a[0] = std::log(a[0]); }},
        {"log2@n", [](TMathCompiler& c) { double* a = Args(c, 1); a[0] = std::log2(a[0]); }},
        {"log10@n", [](TMathCompiler& c) { double* a = Args(c, 1); a[0] = std::log10(a[0]); }},
        {"exp@n", [](TMathCompiler& c) { double* a = Args(c, 1); a[0] = std::exp(a[0]); }},
        {"sqr@n", SquareRoot},
        {"sqrt@n", SquareRoot},
        {"sin@n", [](TMathCompiler& c) { double* a = Args(c, 1); a[0] = std::sin(a[0]); }},
        {"cos@n", [](TMathCompiler& c) { double* a = Args(c, 1); a[0] = std::cos(a[0]); }},
        {"tan@n", [](TMathCompiler& c) { double* a = Args(c, 1); a[0] = std::tan(a[0]); }},
        {"asin@n", [](TMathCompiler& c) { double* a = Args(c, 1); a[0] = std::asin(a[0]); }},
        {"acos@n", [](TMathCompiler& c) { double* a = Args(c, 1); a[0] = std::acos(a[0]); }},
        {"atan@n", [](TMathCompiler& c) { double* a = Args(c, 1); a[0] = std::atan(a[0]); }},
        {"sinh@n", [](TMathCompiler& c) { double* a = Args(c, 1); a[0] = std::sinh(a[0]); }},
        {"cosh@n", [](TMathCompiler& c) { double* a = Args(c, 1); a[0] = std::cosh(a[0]); }},
        {"tanh@n", [](TMathCompiler& c) { double* a = Args(c, 1); a[0] = std::tanh(a[0]); }},
        {"asinh@n", [](TMathCompiler& c) { double* a = Args(c, 1); a[0] = std::asinh(a[0]); }},
        {"acosh@n", [](TMathCompiler& c) { double* a = Args(c, 1); a[0] = std::acosh(a[0]); }},
        {"atanh@n", [](TMathCompiler& c) { double* a = Args(c, 1); a[0] = std::atanh(a[0]); }},
        {"degtorad@n", [](TMathCompiler& c) { Args(c, 1)[0] *= kDegree; }},
        {"radtodeg@n", [](TMathCompiler& c) { Args(c, 1)[0] /= kDegree; }},
        {"rnd@n", [](TMathCompiler& c) { Args(c, 1)[0] *= Uniform(c); }},
        {"fix@n", [](TMathCompiler& c) { double* a = Args(c, 1); a[0] = std::trunc(a[0]); }},
        // The truncated value minus 1 when it is negative: int(-2) is -3, int(-0.5) is 0.
        {"int@n",
         [](TMathCompiler& c) {
             double* a = Args(c, 1);
             const double t = std::trunc(a[0]);
             a[0] = t < 0 ? t - 1 : t;
         }},
        {"frac@n", [](TMathCompiler& c) { double* a = Args(c, 1); a[0] -= std::trunc(a[0]); }},
        {"round@n", [](TMathCompiler& c) { double* a = Args(c, 1); a[0] = std::nearbyint(a[0]); }},
        {"sgn@n",
         [](TMathCompiler& c) {
             double* a = Args(c, 1);
             // Both comparisons are false for NaN, which therefore gives 0.
             a[0] = a[0] > 0 ? 1 : a[0] < 0 ? -1 : 0;
         }},
        {"atan2@nn", [](TMathCompiler& c) { double* a = Args(c, 2); a[0] = std::atan2(a[0], a[1]); }},
        {"modulo@nn", [](TMathCompiler& c) { double* a = Args(c, 2); a[0] = std::sqrt(a[0] * a[0] + a[1] * a[1]); }},
        {"min@nn", [](TMathCompiler& c) { double* a = Args(c, 2); a[0] = a[1] < a[0] ? a[1] : a[0]; }},
        {"max@nn", [](TMathCompiler& c) { double* a = Args(c, 2); a[0] = a[1] > a[0] ? a[1] : a[0]; }},
        {"if@nnn", [](TMathCompiler& c) { double* a = Args(c, 3); a[0] = a[0] != 0 ? a[1] : a[2]; }},
        {"ifequal@nnnn", [](TMathCompiler& c) { double* a = Args(c, 4); a[0] = a[0] == a[1] ? a[2] : a[3]; }},
        {"ifhigher@nnnn", [](TMathCompiler& c) { double* a = Args(c, 4); a[0] = a[0] > a[1] ? a[2] : a[3]; }},
        {"clamp@nnn",
         [](TMathCompiler& c) {
             double* a = Args(c, 3);
             // The lower bound is applied first, so the upper one wins when they are crossed:
             // clamp(5, 8, 3) goes from 5 to 8 and ends as 3. A NaN passes through both tests
             // unchanged.
             if (a[0] < a[1]) a[0] = a[1];
             if (a[0] > a[2]) a[0] = a[2];
         }},
        {"pi@", [](TMathCompiler& c) { Args(c, 0)[0] = 3.141592653589793; }},
        {"v@", [](TMathCompiler& c) { Args(c, 0)[0] = c.V; }},
        {"v@nn",
         [](TMathCompiler& c) {
             double* a = Args(c, 2);
             // Without an image the sample is 0, so a formula using v(x, y) still runs. The
             // coordinates are narrowed to float here, whereas the mask below gets them as double.
             a[0] = c.Image ? c.Image->GetBilinear(static_cast<float>(a[0]), static_cast<float>(a[1])) : 0;
         }},
        {"m@", [](TMathCompiler& c) { Args(c, 0)[0] = c.M; }},
        {"m@nn",
         [](TMathCompiler& c) {
             double* a = Args(c, 2);
             a[0] = c.Mask ? c.Mask->GetBilinear(a[0], a[1]) : 0;
         }},
        {"x@", [](TMathCompiler& c) { Args(c, 0)[0] = c.X; }},
        {"y@", [](TMathCompiler& c) { Args(c, 0)[0] = c.Y; }},
        {"dimx@", [](TMathCompiler& c) { Args(c, 0)[0] = c.DimX; }},
        {"dimy@", [](TMathCompiler& c) { Args(c, 0)[0] = c.DimY; }},
        {"xc@", [](TMathCompiler& c) { Args(c, 0)[0] = c.Xc; }},
        {"yc@", [](TMathCompiler& c) { Args(c, 0)[0] = c.Yc; }},
        {"vmin@", [](TMathCompiler& c) { Args(c, 0)[0] = c.VMin; }},
        {"vmax@", [](TMathCompiler& c) { Args(c, 0)[0] = c.VMax; }},
        {"vbkg@", [](TMathCompiler& c) { Args(c, 0)[0] = c.VBkg; }},
        {"vismin@", [](TMathCompiler& c) { Args(c, 0)[0] = c.VisMin; }},
        {"vismax@", [](TMathCompiler& c) { Args(c, 0)[0] = c.VisMax; }},
        {"r@",
         [](TMathCompiler& c) {
             // R doubles as a cache: the first r of a pixel computes it and later ones reuse it,
             // and a formula without r never pays for the root. A value left over from the
             // previous pixel would be taken as valid. Where the distance really is 0 it is just
             // computed again, with the same result.
             if (c.R == 0) c.R = std::sqrt(c.Xc * c.Xc + c.Yc * c.Yc);
             Args(c, 0)[0] = c.R;
         }},
        {"a@",
         [](TMathCompiler& c) {
             // The same cache as for R, with the angle in radians from -pi to pi. It is 0 for
             // points on the positive Xc axis, where each use repeats the call.
             if (c.A == 0) c.A = std::atan2(c.Yc, c.Xc);
             Args(c, 0)[0] = c.A;
         }},
        {"_push@", [](TMathCompiler& c) { Args(c, 0)[0] = Operand(c); }},
        {"_add@nn", [](TMathCompiler& c) { double* a = Args(c, 2); a[0] += a[1]; }},
        {"_sub@nn", [](TMathCompiler& c) { double* a = Args(c, 2); a[0] -= a[1]; }},
        {"_mul@nn", [](TMathCompiler& c) { double* a = Args(c, 2); a[0] *= a[1]; }},
        {"_div@nn", [](TMathCompiler& c) { double* a = Args(c, 2); a[0] /= a[1]; }},
        // The remainder with the sign of the first operand.
        {"_mod@nn",
         [](TMathCompiler& c) {
             double* a = Args(c, 2);
             // For -7 and 3 the quotient is -2.333, its fraction -0.333, and the result -1; for 7
             // and -3 it is 1. The way through the quotient also serves operands that are not
             // whole, within rounding. A divisor of 0 ends in NaN.
             const double q = a[0] / a[1];
             a[0] = a[1] * (q - std::trunc(q));
         }},
        {"_pow@nn", [](TMathCompiler& c) { double* a = Args(c, 2); a[0] = std::pow(a[0], a[1]); }},
        {"_neg@n", [](TMathCompiler& c) { double* a = Args(c, 1); a[0] = -a[0]; }},
        {"_equal@nn", [](TMathCompiler& c) { double* a = Args(c, 2); a[0] = a[0] == a[1]; }},
        {"_notequal@nn", [](TMathCompiler& c) { double* a = Args(c, 2); a[0] = a[0] != a[1]; }},
        {"_greater@nn", [](TMathCompiler& c) { double* a = Args(c, 2); a[0] = a[0] > a[1]; }},
        {"_greaterequal@nn", [](TMathCompiler& c) { double* a = Args(c, 2); a[0] = a[0] >= a[1]; }},
        {"_lower@nn", [](TMathCompiler& c) { double* a = Args(c, 2); a[0] = a[0] < a[1]; }},
        {"_lowerequal@nn", [](TMathCompiler& c) { double* a = Args(c, 2); a[0] = a[0] <= a[1]; }},
        {"_and@nn", [](TMathCompiler& c) { double* a = Args(c, 2); a[0] = a[0] != 0 && a[1] != 0; }},
        {"_or@nn", [](TMathCompiler& c) { double* a = Args(c, 2); a[0] = a[0] != 0 || a[1] != 0; }},
        {"_not@n", [](TMathCompiler& c) { double* a = Args(c, 1); a[0] = a[0] == 0; }},
    };
};

namespace {
constexpr int EntryCount = static_cast<int>(std::size(TMathBuiltins::Table));
// Adding or removing an entry stops the build until this number is changed as well.
static_assert(EntryCount == 70);
} // namespace

// A linear search that compares case exactly, so the caller lowers the signature first. The
// argument count is part of the key: "sin@nn" is not found although "sin@n" is.
int FindMathEntry(const std::string& signature) {
    const TMathEntry* table = TMathBuiltins::Table;
    const auto* end = table + EntryCount;
    const auto* it = std::find_if(table, end, [&](const TMathEntry& e) { return signature == e.Signature; });
    return it == end ? -1 : static_cast<int>(it - table);
}

// The index is not checked, so a -1 from FindMathEntry must be sorted out before this call.
const TMathEntry& MathEntry(int index) { return TMathBuiltins::Table[index]; }
