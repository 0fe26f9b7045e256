#pragma once
// Helpers of the image-file tests: fixture paths, hand-made FITS files, and the options groups
// that reading and saving look at, restored after each test.
#include "core/ImaFitsHeader.h"
#include "core/uVelmorix.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

inline std::string FitsData(const std::string& name) { return std::string(VELMORIX_TEST_DATA) + "/fits/" + name; }

// A header block of the cards (END added) followed by the data bytes, unpadded.
inline std::string FitsBytes(const std::vector<std::string>& cards, const std::string& data) {
    TFitsStrings header;
    for (const std::string& card : cards) header.Add(card);
    return FitsHeaderBlocks(header) + data;
}

// SIMPLE, BITPIX, NAXIS and the axes, then the extra cards.
inline std::vector<std::string> GeometryCards(int bitpix, std::vector<int> axes, std::vector<std::string> extra = {}) {
    std::vector<std::string> cards = {"SIMPLE  =                    T", "BITPIX  = " + std::to_string(bitpix),
                                      "NAXIS   = " + std::to_string(axes.size())};
    for (size_t i = 0; i < axes.size(); ++i) cards.push_back("NAXIS" + std::to_string(i + 1) + "  = " + std::to_string(axes[i]));
    cards.insert(cards.end(), extra.begin(), extra.end());
    return cards;
}

inline std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The bytes after the header blocks: the data with their padding.
inline std::string DataBytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    TFitsStrings header;
    int blocks = 0;
    ReadFitsHeader(header, in, blocks);
    return FileBytes(path).substr(static_cast<size_t>(blocks) * kFitsBlockSize);
}

// Puts the file and observatory options back as they were.
class TFileOptionsGuard {
public:
    TFileOptionsGuard() : file_(Options().File), observatory_(Options().Observatory) {}
    ~TFileOptionsGuard() {
        Options().File = file_;
        Options().Observatory = observatory_;
    }
    TFileOptionsGuard(const TFileOptionsGuard&) = delete;
    TFileOptionsGuard& operator=(const TFileOptionsGuard&) = delete;

private:
    TFileOptions file_;
    TObservatoryOptions observatory_;
};

inline bool HaveFitsverify() { return std::system("command -v fitsverify >/dev/null 2>&1") == 0; }
