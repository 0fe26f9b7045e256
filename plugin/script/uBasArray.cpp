#include "plugin/script/uBasArray.h"

#include <cstdio>
#include <utility>

constexpr int32_t kMaxArrayLength = 1000000;
constexpr int64_t kMaxItemsInAll = 4000000;

void TBasArray::SetLength(int32_t count) {
    if (count < 0 || count > kMaxArrayLength) count = 0;
    for (size_t i = static_cast<size_t>(count); i < items_.size(); ++i) textBytes_ -= items_[i].text.size();
    TVariable empty;
    empty.type = vtNoValue;
    items_.resize(static_cast<size_t>(count), empty);
}

std::string TBasArray::BoundsText(int32_t index) const {
    char text[64];
    std::snprintf(text, sizeof text, "(%d)", index);
    return "Array index out of bounds: " + name_ + text;
}

TVariable TBasArray::Get(int32_t index) const {
    if (index >= 0 && index < Count()) return items_[static_cast<size_t>(index)];
    TVariable failed;
    failed.text = BoundsText(index);
    return failed;
}

bool TBasArray::Set(int32_t index, TVariable value) {
    if (index < 0 || index >= Count()) return false;
    TVariable& item = items_[static_cast<size_t>(index)];
    textBytes_ = textBytes_ - item.text.size() + value.text.size();
    item = std::move(value);
    return true;
}

size_t TBasArray::TextBytesAt(int32_t index) const {
    return index >= 0 && index < Count() ? items_[static_cast<size_t>(index)].text.size() : 0;
}

uint64_t TBasArrayList::TextBytes() const {
    uint64_t bytes = 0;
    for (const auto& array : arrays_) bytes += array->TextBytes();
    return bytes;
}

TBasArray* TBasArrayList::Find(const std::string& name) {
    for (auto& array : arrays_)
        if (array->Name() == name) return array.get();
    return nullptr;
}

TBasArray& TBasArrayList::Dimension(const std::string& name, int32_t count) {
    TBasArray* array = Find(name);
    if (array == nullptr) {
        arrays_.push_back(std::make_unique<TBasArray>(name));
        array = arrays_.back().get();
    }
    int64_t others = 0;
    for (const auto& other : arrays_)
        if (other.get() != array) others += other->Count();
    array->SetLength(others + count > kMaxItemsInAll ? 0 : count);
    return *array;
}
