#include "atlas/uSkyProviders.h"

#include "core/LibFolders.h"
#include "core/LibNumeric.h"
#include "core/uVelmorix.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>

namespace {

std::string UpperCase(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

// A whole-text number of a plate key part; false for anything else.
bool KeyNumber(std::string_view text, int& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

} // namespace

void TSkyProvider::Assign(const TCatalogOptions& options) {
    Folder = AppendBackslash(options.FileDir);
    MinMagnitude = options.MinMag;
    MaxMagnitude = options.MaxMag;
    Epoch = options.EpochMotion;
    BandCode = options.BandCode;
    ShowNonStars = options.ShowNonStars;
}

void TItemList::Add(std::string_view key, std::unique_ptr<TSkyPlate> plate) {
    entries_.emplace(entries_.begin(), UpperCase(key), std::move(plate));
    SetCapacity(capacity_);
}

TSkyPlate* TItemList::MoveToFront(std::size_t position) {
    std::rotate(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(position),
                entries_.begin() + static_cast<std::ptrdiff_t>(position) + 1);
    return entries_.front().second.get();
}

TSkyPlate* TItemList::Find(std::string_view key) {
    const std::string upper = UpperCase(key);
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].first == upper) return MoveToFront(i);
    return nullptr;
}

TSkyPlate* TItemList::FindArea(double radius, double ra, double dec) {
    const double centreRa = RoundHalfEven(ra * 60), centreDec = RoundHalfEven((dec + 90) * 60);
    const double raRadius = radius / (std::cos(dec * kDegree) + 0.000001);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const std::string_view key = entries_[i].first;
        int keyRa = 0, keyDec = 0;
        if (key.size() < 11 || !KeyNumber(key.substr(0, 5), keyRa) || !KeyNumber(key.substr(6, 5), keyDec)) continue;
        if (std::fabs(keyDec - centreDec) <= radius && std::fabs(keyRa - centreRa) <= raRadius) return MoveToFront(i);
    }
    return nullptr;
}

TSkyPlate* TItemList::GetPlate(int position) const {
    if (position < 0 || position >= Count()) return nullptr;
    return entries_[position].second.get();
}

void TItemList::SetCapacity(int n) {
    capacity_ = n;
    while (Count() > std::max(n, 0)) entries_.pop_back();
}

void TItemList::Delete(int position) {
    if (position >= 0 && position < Count()) entries_.erase(entries_.begin() + position);
}

std::string CatalogFilePath(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    if (path.empty()) return {};
    if (fs::is_regular_file(path, error)) return path;
    const fs::path wanted(path);
    const std::string name = UpperCase(wanted.filename().string());
    const fs::path folder = wanted.has_parent_path() ? wanted.parent_path() : fs::path(".");
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (UpperCase(it->path().filename().string()) != name) continue;
        if (std::error_code kind; it->is_regular_file(kind)) return (folder / it->path().filename()).string();
    }
    return {};
}
