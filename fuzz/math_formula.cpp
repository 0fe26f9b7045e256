// Any text as a pixel formula: compiled, listed and run, whole and split as a colour text.
#include "core/ImaBW.h"
#include "core/ImaMask.h"
#include "engine/mth_comp.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {
void CompileAndRun(const std::string& text, const TBWImage& plane, const TQMask& mask) {
    TMathCompiler c;
    c.Image = &plane;
    c.Mask = &mask;
    c.V = 1.5f;
    c.Xc = -2;
    c.Yc = 3;
    const bool compiled = c.Compile(text);
    if (compiled == !c.ErrorText().empty()) __builtin_trap();
    if (compiled && c.Listing().find("END") == std::string::npos) __builtin_trap();
    c.Execute();
    c.Execute();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const TBWImage* plane = [] {
        auto* p = new TBWImage;
        p->SetSize(8, 6);
        p->Fill(2);
        return p;
    }();
    static const TQMask* mask = [] {
        auto* m = new TQMask;
        m->SetSize(8, 6);
        m->Allocate();
        m->Fill(30000);
        return m;
    }();
    const std::string text(reinterpret_cast<const char*>(data), size);
    CompileAndRun(text, *plane, *mask);
    std::string red, green, blue;
    SplitColorFormula(text, red, green, blue);
    if (red.empty() || green.empty() || blue.empty()) __builtin_trap();
    for (const std::string* part : {&red, &green, &blue}) CompileAndRun(*part, *plane, *mask);
    return 0;
}
