#include "engine/mth_comp.h"

#include "core/ImaBW.h"
#include "core/ImaMask.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

namespace {
const std::string Unknown = "Unknown function or wrong parameters: ";

struct TCompileCase {
    std::string formula;
    std::string error; // empty: compiles, and gives value with v = 3
    double value = 0;
};

TEST(MathCompiler, GrammarAndItsMessages) {
    const TCompileCase cases[] = {
        {"", "Numeric value expected"},
        {"; note", "Numeric value expected"},
        {"// note", "Numeric value expected"},
        {"' note", "Numeric value expected"},
        {"rem note", "Numeric value expected"},
        {"v+1)", "", 4},
        {"v+1 x", "Arithmetic operator expected"},
        {"v*2 ; note", "", 6},
        {"v*2 // note", "", 6},
        {"v*2\r\nv+", "", 6},
        {"v : 0", "", 3},
        {"max (v, 1)", "", 3},
        {"max\n(v, 1)", Unknown + "\"max@\""},
        {"NOT(v)", "", 0},
        {"not v", "", 0},
        {"v rem note", "", 3},
        {"v + rem", "Numeric value expected"},
        {"sin(x", "Function Syntax"},
        {"sin(x y)", "Arithmetic operator expected"},
        {"(v", "\")\" expected"},
        {"f(,1)", "Numeric value expected"},
        {"v.x", Unknown + "\"v.x@\""},
        {"w", Unknown + "\"w@\""},
        {"sin(1, 2)", Unknown + "\"sin@nn\""},
        {"Foo(1, 2)", Unknown + "\"foo@nn\""},
        {"pi()", "", std::numbers::pi},
        {"1.2.3", "Numeric value expected"},
        {"2e", "Numeric value expected"},
        {"[v]", "Numeric value expected"},
        {"v +", "Numeric value expected"},
        {"+v", "Numeric value expected"},
        {"v = = 1", "Numeric value expected"},
    };
    for (const TCompileCase& c : cases) {
        TMathCompiler compiler;
        compiler.V = 3;
        EXPECT_EQ(compiler.Compile(c.formula), c.error.empty()) << c.formula;
        EXPECT_EQ(compiler.ErrorText(), c.error) << c.formula;
        compiler.Execute();
        EXPECT_DOUBLE_EQ(compiler.GetResult(), c.value) << c.formula;
    }
}

struct TValueCase {
    std::string formula;
    double expected;
};

double Evaluate(TMathCompiler& compiler, const std::string& formula) {
    EXPECT_TRUE(compiler.Compile(formula)) << formula << ": " << compiler.ErrorText();
    compiler.Execute();
    return compiler.GetResult();
}

TEST(MathCompiler, BuiltInsAndOperators) {
    const double pi = std::numbers::pi;
    const TValueCase cases[] = {
        {"sqr(9)", 3}, {"sqrt(9)", 3}, {"SQRT(9)", 3},
        {"int(-2.5)", -3}, {"int(-2)", -3}, {"int(-0.5)", 0}, {"int(2.7)", 2},
        {"fix(-2.5)", -2}, {"frac(-2.5)", -0.5}, {"frac(2.25)", 0.25},
        {"round(2.5)", 2}, {"round(3.5)", 4}, {"round(-2.5)", -2},
        {"modulo(3, 4)", 5}, {"7 % 3", 1}, {"-7 % 3", -1}, {"7 MOD 3", 1}, {"7.5 mod -2", 1.5},
        {"2^3^2", 512}, {"-2^2", 4}, {"2^-1", 0.5}, {"3*-2", -6},
        {"10 - 2 - 3", 5}, {"8 / 2 / 2", 2}, {"1 + 2 * 3", 7}, {"(1 + 2) * 3", 9}, {"2 * 3 ^ 2", 18},
        {"1 < 2 < 3", 1}, {"3 > 2 > 1", 0}, {"1 + 1 = 2", 1}, {"2 <> 2", 0}, {"2 >= 2", 1}, {"3 <= 2", 0},
        {"NOT 1 = 2", 1}, {"not not 5", 1}, {"1 OR 0 AND 0", 1}, {"0 AND 1 OR 0", 0}, {"2 and 3", 1},
        {"if(0, 1, 2)", 2}, {"if(-1, 1, 2)", 1},
        {"ifequal(1, 1, 5, 6)", 5}, {"ifequal(1, 2, 5, 6)", 6},
        {"ifhigher(1, 1, 5, 6)", 6}, {"ifhigher(2, 1, 5, 6)", 5},
        {"clamp(5, 0, 1)", 1}, {"clamp(-5, 0, 1)", 0}, {"clamp(0.5, 0, 1)", 0.5},
        {"atan2(1, 0)", pi / 2}, {"atan2(0, -1)", pi},
        {"min(2, 1)", 1}, {"min(1, 2)", 1}, {"max(1, 2)", 2}, {"max(2, 1)", 2},
        {"sgn(-3)", -1}, {"sgn(0)", 0}, {"sgn(0.1)", 1}, {"abs(-2)", 2},
        {"pi", pi}, {"degtorad(180)", pi}, {"radtodeg(pi)", 180},
        {"log2(8)", 3}, {"log10(1000)", 3}, {"ln(exp(2))", 2},
        {"asin(sin(0.5))", 0.5}, {"acos(cos(0.5))", 0.5}, {"atan(tan(0.5))", 0.5},
        {"asinh(sinh(0.5))", 0.5}, {"acosh(cosh(0.5))", 0.5}, {"atanh(tanh(0.5))", 0.5},
        {"_add(v, 1)", 4}, {"_push()", 0}, {"rnd(0)", 0}, {"m(1, 1)", 0}, {"v(1, 1)", 0},
    };
    for (const TValueCase& c : cases) {
        TMathCompiler compiler;
        compiler.V = 3;
        EXPECT_NEAR(Evaluate(compiler, c.formula), c.expected, 1e-12 * (1 + std::fabs(c.expected))) << c.formula;
    }
}

TEST(MathCompiler, VariablesReadTheirFields) {
    TMathCompiler c;
    c.X = 1, c.Y = 2, c.DimX = 3, c.DimY = 4;
    c.V = 5, c.M = 6, c.Xc = 7, c.Yc = 8;
    c.VMin = 9, c.VMax = 10, c.VBkg = 11, c.VisMin = 12, c.VisMax = 13;
    const TValueCase cases[] = {
        {"x", 1}, {"Y", 2}, {"dimx", 3}, {"DimY", 4}, {"v", 5}, {"m", 6}, {"xc", 7}, {"yc", 8},
        {"vmin", 9}, {"vmax", 10}, {"vbkg", 11}, {"vismin", 12}, {"vismax", 13},
    };
    for (const TValueCase& v : cases) EXPECT_EQ(Evaluate(c, v.formula), v.expected) << v.formula;
}

TEST(MathCompiler, RadiusAndAngleComputedOncePerPixel) {
    TMathCompiler c;
    c.Xc = 3, c.Yc = 4;
    EXPECT_FLOAT_EQ(Evaluate(c, "r"), 5);
    EXPECT_FLOAT_EQ(c.R, 5);
    EXPECT_FLOAT_EQ(Evaluate(c, "a"), std::atan2(4.0f, 3.0f));
    // A value already there is the pixel's: the caller resets both to 0 for the next pixel.
    c.R = 9, c.A = 1;
    EXPECT_EQ(Evaluate(c, "r + a"), 10);
    c.R = c.A = 0;
    c.Xc = c.Yc = 0;
    EXPECT_EQ(Evaluate(c, "r + a"), 0);
}

TEST(MathCompiler, SamplesTheImageAndTheMask) {
    TBWImage plane;
    plane.SetSize(4, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) plane.SetPixel(x, y, static_cast<float>(10 * y + x));
    plane.SetOutsideValue(-7);
    TQMask mask;
    mask.SetSize(4, 3);
    mask.Allocate();
    mask.SetValue(2, 1, 40000);

    TMathCompiler c;
    c.Image = &plane;
    c.Mask = &mask;
    EXPECT_FLOAT_EQ(Evaluate(c, "v(2, 1)"), 12);
    EXPECT_FLOAT_EQ(Evaluate(c, "v(1.5, 1)"), 11.5);
    EXPECT_FLOAT_EQ(Evaluate(c, "v(-5, -5)"), -7);
    EXPECT_EQ(Evaluate(c, "m(2, 1)"), 40000);
    EXPECT_EQ(Evaluate(c, "m(0, 0)"), 0);
}

TEST(MathCompiler, ListingIsThePostfixProgram) {
    TMathCompiler c;
    ASSERT_TRUE(c.Compile("(v - vbkg) * 2"));
    std::string signatures;
    const std::string& listing = c.Listing();
    for (size_t begin = 0; begin < listing.size();) {
        const size_t end = listing.find("\r\n", begin);
        ASSERT_NE(end, std::string::npos);
        signatures += listing.substr(begin, listing.find(' ', begin) - begin) + " ";
        begin = end + 2;
    }
    EXPECT_EQ(signatures, "v@ vbkg@ _sub@nn _push@ _mul@nn END ");

    ASSERT_TRUE(c.Compile("0.25"));
    EXPECT_EQ(c.Listing(), "_push@       0.25      53       \r\n"
                           "END          0         -1       \r\n");
}

TEST(MathCompiler, FindsSignaturesWithoutCase) {
    EXPECT_NE(FindMathFunction("SIN@N"), nullptr);
    EXPECT_EQ(FindMathFunction("sqr@n"), FindMathFunction("sqrt@n"));
    EXPECT_NE(FindMathFunction("sin@n"), FindMathFunction("cos@n"));
    EXPECT_EQ(FindMathFunction("sin@nn"), nullptr);
    EXPECT_EQ(FindMathFunction("sin"), nullptr);
    EXPECT_EQ(FindMathFunction("v"), nullptr);
    EXPECT_EQ(FindMathFunction(""), nullptr);
}

std::string Nested(int depth) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += "v+(";
    s += "v";
    s.append(depth, ')');
    return s;
}

TEST(MathCompiler, RefusesWhatWouldOverrunTheStack) {
    TMathCompiler c;
    c.V = 1;
    // 31 open additions hold 32 values at the innermost v: the most the stack takes.
    EXPECT_EQ(Evaluate(c, Nested(31)), 32);
    auto repeat = [](const std::string& part, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += part;
        return s;
    };
    const std::string refused[] = {
        Nested(32),
        Nested(40),
        "2" + repeat("^2", 40),
        "max(1, " + repeat("max(1, ", 40) + "v" + repeat(")", 41),
        repeat("(", 5000) + "v" + repeat(")", 5000),
        repeat("-", 5000) + "v",
        repeat("not ", 5000) + "v",
    };
    for (const std::string& f : refused) {
        EXPECT_FALSE(c.Compile(f)) << f.substr(0, 40);
        EXPECT_EQ(c.ErrorText(), "Formula too deeply nested") << f.substr(0, 40);
        c.Execute();
        EXPECT_EQ(c.GetResult(), 0);
    }
}

TEST(MathCompiler, RandomDrawsStayBelowTheArgument) {
    TMathCompiler c;
    c.SeedRandom(5);
    ASSERT_TRUE(c.Compile("rnd(1)"));
    double low = 1, high = 0;
    for (int i = 0; i < 10000; ++i) {
        c.Execute();
        low = std::min(low, c.GetResult());
        high = std::max(high, c.GetResult());
    }
    EXPECT_GE(low, 0);
    EXPECT_LT(low, 0.01);
    EXPECT_LT(high, 1);
    EXPECT_GT(high, 0.99);
}

struct TSplitCase {
    std::string text, red, green, blue;
};

TEST(MathCompiler, ColourFormulaText) {
    const TSplitCase cases[] = {
        {"v*2 : v : v/2", "v*2", "v", "v/2"},
        {"v*2 :", "v*2", "v", "v"},
        {"v*2 : : v", "v*2", "v", "v"},
        {"v : 0", "v", "0", "v"},
        {"1 : 2 : 3", "1", "2", "3"},
        {" v*2 ", "v*2", "v*2", "v*2"},
        {"  ", "v", "v", "v"},
        {"a:b:c:d", "a", "b", "c:d"},
    };
    for (const TSplitCase& c : cases) {
        std::string red, green, blue;
        SplitColorFormula(c.text, red, green, blue);
        EXPECT_EQ(red + "|" + green + "|" + blue, c.red + "|" + c.green + "|" + c.blue) << c.text;
    }
}
} // namespace
