#pragma once
// The arrays of one script run, found by their exact name.
#include "plugin/script/uScriptValues.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TBasArray {
public:
    explicit TBasArray(std::string name) : name_(std::move(name)) {}
    const std::string& Name() const { return name_; }
    int32_t Count() const { return static_cast<int32_t>(items_.size()); }
    // Counts above 1,000,000 give an empty array; added items hold no value.
    void SetLength(int32_t count);
    // Item access checked against the bounds: a failed check gives type 0 and the bounds text.
    TVariable Get(int32_t index) const;
    bool Set(int32_t index, TVariable value);
    std::string BoundsText(int32_t index) const;
    // The bytes of the items' texts, of all and of one (0 outside the bounds).
    uint64_t TextBytes() const { return textBytes_; }
    size_t TextBytesAt(int32_t index) const;

private:
    std::string name_;
    std::vector<TVariable> items_;
    uint64_t textBytes_ = 0;
};

class TBasArrayList {
public:
    TBasArray* Find(const std::string& name);
    // Beyond 4,000,000 items in all arrays of a run, the array is left empty.
    TBasArray& Dimension(const std::string& name, int32_t count);
    void Clear() { arrays_.clear(); }
    uint64_t TextBytes() const;

private:
    std::vector<std::unique_ptr<TBasArray>> arrays_;
};
