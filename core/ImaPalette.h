#pragma once
// The 256-entry false-colour palette of a monochrome image: the built-in palettes 0 to 6 and
// palettes read from ".pal" text files (type 7). Colours are packed 0x00RRGGBB.
#include <cstdint>
#include <string>
#include <istream>

struct TPaletteEntry {
    int32_t Red = 0;
    int32_t Green = 0;
    int32_t Blue = 0;
    bool Defined = false;
};

class TQPalette {
public:
    static constexpr int kSize = 256;
    static constexpr int kFileType = 7;

    TQPalette() { SetType(0, 0); }

    // The grey ramp with only the black and white ends defined.
    void Clear();
    // Entry i (0..255; others ignored) := the bytes of 0xRRGGBB, defined.
    void SetEntry(int i, uint32_t colour);
    // The first defined index at or after i, or -1 when there is none.
    int NextDefined(int i) const;
    // Fills every undefined entry linearly between its defined neighbours, then packs.
    void Interpolate();
    void Pack();

    int GetType() const { return type_; }
    // Built-in palettes 0..6 (bands is used by type 5 only); any other type gives the grey ramp.
    void SetType(int type, int bands);
    // Copies the entries and the type into target and packs it.
    void Assign(TQPalette& target) const;
    // A ".pal" file: title line, count, then "index red green blue" lines. False without any change
    // when the file is missing or malformed, or lists no entry.
    bool LoadFromFile(const std::string& path);

    const uint32_t* Packed() const { return packed_; }
    uint32_t PackedColour(int i) const { return packed_[i]; }
    const TPaletteEntry& Entry(int i) const { return entries_[i]; }

private:
    friend bool ReadPaletteText(std::istream& in, TQPalette& palette);
    void DefineEntry(int i, int red, int green, int blue);

    int type_ = 0;
    uint32_t packed_[kSize] = {};
    TPaletteEntry entries_[kSize];
};

// A ".pal" text read into palette (type 7): True when the whole text read and listed at least one
// entry; otherwise False and the palette is left as it was. Entries outside 0..255 are skipped.
bool ReadPaletteText(std::istream& in, TQPalette& palette);
