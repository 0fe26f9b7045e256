// The annotation file on any bytes: one annotation per line, and the list written and read
// back, which must give the same lines again.
#include "views/AnnotationList.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < size; ++i)
        if (data[i] == '\n') lines.emplace_back();
        else if (data[i] != '\r') lines.back().push_back(static_cast<char>(data[i]));
    TAnnotationList list;
    list.LoadFromStrings(lines);
    std::vector<std::string> once;
    list.SaveToStrings(once);
    TAnnotationList again;
    if (!again.LoadFromStrings(once)) __builtin_trap();
    std::vector<std::string> twice;
    again.SaveToStrings(twice);
    if (twice != once) __builtin_trap();
    return 0;
}
