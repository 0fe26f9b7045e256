#pragma once
// The pixel-formula compiler: one formula of the language scanned by TMthParser becomes a flat
// list of stack operations in postfix order, run once per pixel against a fixed stack of 32 values.
// The caller writes the variables between runs and reads GetResult. One compiler per thread.
#include "core/LibRandom.h"
#include "engine/mth_pars.h"

#include <cstdint>
#include <string>
#include <vector>

class TBWImage;
class TQMask;
class TMathCompiler;

using TMathRoutine = void (*)(TMathCompiler& compiler);

struct TMathLine {
    double Operand = 0;
    TMathRoutine Routine = nullptr; // nullptr ends the program
};

// The routine of a built-in signature such as "sin@n" or "_add@nn" (case ignored); nullptr when
// there is none.
TMathRoutine FindMathFunction(const std::string& signature);

class TMathCompiler {
public:
    static constexpr int kStackSize = 32;

    TMathCompiler();

    // False with the message in ErrorText when the formula does not compile, or when its
    // evaluation would need more than kStackSize values.
    bool Compile(const std::string& text);
    // Runs the compiled program; after a failed compile the result is 0.
    void Execute();
    double GetResult() const { return stack_[0]; }
    const std::string& Listing() const { return listing_; }
    const std::string& ErrorText() const { return errorText_; }
    // The generator of rnd; the caller seeds it for each band it hands out.
    void SeedRandom(uint64_t seed) { random_ = TRandomStream(seed); }

    // Variables of the formula, written by the caller before each run.
    int32_t X = 0, Y = 0, DimX = 0, DimY = 0;
    float V = 0, M = 0, Xc = 0, Yc = 0;
    // Computed from Xc and Yc at first use when 0: reset both for every pixel.
    float R = 0, A = 0;
    float VMin = 0, VMax = 0, VBkg = 0, VisMin = 0, VisMax = 0;
    // What v(x, y) and m(x, y) sample; not owned, may be nullptr.
    const TBWImage* Image = nullptr;
    const TQMask* Mask = nullptr;

private:
    friend struct TMathBuiltins;

    // Code generation; grammar errors are thrown as TMathSyntaxError.
    void EmitFunction(const std::string& signature);
    void EmitPush(double value);
    void AddLine(int entry, double operand);
    void ParseFormula();
    void ParseOr();
    void ParseAnd();
    // Operands of the next level joined by the operators signatureOf knows, left to right.
    void ParseJoined(const char* (*signatureOf)(TMthToken), void (TMathCompiler::*operand)());
    void ParseNot();
    void ParseComparison();
    void ParseAdditive();
    void ParseMultiplicative();
    void ParsePower();
    void ParsePrimary();
    void ParseCall();
    void EnterLevel();

    int32_t depth_ = 0;
    std::string listing_;
    std::string errorText_;
    TMthParser parser_;
    const TMathLine* current_ = nullptr;
    double stack_[kStackSize] = {};
    std::vector<TMathLine> lines_;
    // Stack use of the program so far, and the nesting of the rule being parsed.
    int compileDepth_ = 0;
    int nesting_ = 0;
    TRandomStream random_{0};
};

// A colour formula text split into the formulas of the red, green and blue planes: without ":"
// the whole text serves all three; an empty part is "v". A monochrome image uses green.
void SplitColorFormula(const std::string& text, std::string& red, std::string& green, std::string& blue);
