#pragma once
// The display parts of the plug-in's windows: a held block of text lines, the 8-bit grey-tone
// picture that shows a 16-bit image quickly, and the 16-bit map of the guide, focus and preview
// windows with its dark frame and display table.
#include <QImage>

#include <cstdint>
#include <string>
#include <vector>

class QPainter;

// A block of text lines kept with a form (the demonstration scripts).
class TTXTDat {
public:
    const std::vector<std::string>& Lines() const { return lines_; }
    void SetLines(const std::vector<std::string>& lines) { lines_ = lines; }

private:
    std::vector<std::string> lines_;
};

// One byte per pixel, rows padded to 4 bytes, row 0 shown at the bottom.
class TGrayTone {
public:
    TGrayTone() { Allocate(); }
    int Width() const { return width_; }
    int Height() const { return height_; }
    int Stride() const { return stride_; }
    // Each reallocates (contents undefined) and resets the palette to grey.
    void SetWidth(int width);
    void SetHeight(int height);
    void SetSize(int width, int height);
    // Stores value / 256; outside the picture nothing.
    void SetPixel(int x, int y, uint16_t value);
    uint8_t Byte(int x, int y) const { return bytes_[static_cast<size_t>(x) + static_cast<size_t>(y) * stride_]; }
    void SetGreyPalette();
    // A platform colour, 0x00BBGGRR.
    void SetPaletteEntry(int index, uint32_t colour);
    QRgb PaletteEntry(int index) const { return palette_[static_cast<size_t>(index)]; }
    // The picture as shown: an indexed image over the bytes, turned upright.
    QImage Image() const;
    // Stretches the whole picture onto the rectangle.
    void Draw(QPainter& painter, int x, int y, int width, int height) const;

private:
    void Allocate();
    int width_ = 64, height_ = 64, stride_ = 64;
    std::vector<uint8_t> bytes_;
    QList<QRgb> palette_;
};

class TDualmap {
public:
    enum : int { kGreyPalette = 0, kHeatPalette = 300 };
    TDualmap() { SetSize(128, 128); }
    int Width() const { return width_; }
    int Height() const { return height_; }
    int PixelCount() const { return width_ * height_; }
    // Sizes below 1 become 1; both buffers are reallocated (contents undefined).
    void SetSize(int width, int height);
    void SetWidth(int width) { SetSize(width, height_); }
    void SetHeight(int height) { SetSize(width_, height); }

    void SetPixel(int x, int y, uint16_t value);
    // The outside value (0) beyond the map.
    uint16_t Pixel(int x, int y) const;
    // Negative coordinates negated, those beyond the last index reflected as 2 × size − c − 1.
    uint16_t MirroredPixel(int x, int y) const;
    uint16_t DarkPixel(int x, int y) const { return dark_[Index(x, y)]; }
    // The two buffers, row-major, PixelCount() values each.
    uint16_t* Frame() { return image_.data(); }
    const uint16_t* Frame() const { return image_.data(); }
    uint16_t* Stored() { return dark_.data(); }
    const uint16_t* Stored() const { return dark_.data(); }
    void MinMax(uint16_t& minimum, uint16_t& maximum) const;
    void SetDisplayRange(int low, int high);
    uint16_t Display(uint16_t value) const { return table_[value]; }
    // Every pixel into the tone picture through the display table.
    void Render();
    // The image into the dark buffer, with its minimum and maximum.
    void StoreDark();
    uint16_t DarkMinimum() const { return darkMinimum_; }
    uint16_t DarkMaximum() const { return darkMaximum_; }
    void FlipHorizontal();
    void FlipVertical();
    double Mean() const;
    // 0 grey, 300 heat.
    void SetPalette(int mode);
    int PaletteMode() const { return palette_; }
    const TGrayTone& Tone() const { return tone_; }

private:
    size_t Index(int x, int y) const { return static_cast<size_t>(x) + static_cast<size_t>(y) * width_; }
    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
    int width_ = 0, height_ = 0;
    std::vector<uint16_t> image_, dark_;
    std::vector<uint16_t> table_ = std::vector<uint16_t>(65536);
    uint16_t darkMinimum_ = 0, darkMaximum_ = 0;
    int palette_ = kGreyPalette;
    TGrayTone tone_;
};
