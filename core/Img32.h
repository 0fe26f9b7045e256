#pragma once
// The drawing raster: 0x00RRGGBB pixels, row 0 at the bottom, either an own 16-byte-aligned
// buffer or a view onto a 32-bit TBitmap, so that drawing lands straight in the shown pixels.
// Light is added or blended in linear light (gamma 2.2) with coverage in steps of 1/4096.
// The fourth byte is a tag, not a colour: drawing writes 0, loaded pictures keep their
// transparency there (0 opaque, 255 clear) and the mask brush marks its pixels with 0xCC.
#include "core/LibBitmap.h"
#include "core/LibNumeric.h"

#include <cstdint>
#include <memory>

// 8-bit channel to linear light 0..4095, and back.
extern uint16_t LinearOf[256];
extern uint8_t GammaOf[4096];
// Fills both tables; the module does it before main, calling it again changes nothing.
void BuildGammaTables();
// x^2.2 and x^(1/2.2), 0 for x <= 0.
double GammaDecode(double x);
double GammaEncode(double x);

// Channel-wise operations on 0x00RRGGBB values.
uint32_t GetSysColorPixel(int index);
uint32_t AddColorSat(uint32_t c, uint32_t a);
uint32_t SubColorSat(uint32_t c, uint32_t a);
// alpha 0..256.
uint32_t MixColor(uint32_t c, uint32_t a, int alpha);
inline uint32_t SwapRedBlue(uint32_t value) { return RgbToBgr(value); }
inline void SwapRedBlueInPlace(uint32_t& value) { value = RgbToBgr(value); }
// Gamma-space blend of red, green and blue, alpha 0..256; the fourth byte becomes 0.
uint32_t BlendAlpha8(uint32_t pixel, uint32_t colour, int alpha);

class TImg32 {
public:
    explicit TImg32(bool useBitmap = false) : useBitmap_(useBitmap) {}
    ~TImg32() { Clear(); }
    TImg32(const TImg32&) = delete;
    TImg32& operator=(const TImg32&) = delete;

    void Clear();
    // Keeps the pixels when the size is already w x h; otherwise the contents are undefined.
    // False (and an empty raster) when the memory cannot be obtained.
    bool SetSize(int w, int h);
    // The bitmap must be 32-bit (else std::invalid_argument "BMP not 32 bit"), must outlive the
    // raster and must not be resized while attached.
    void AttachBitmap(TBitmap& bitmap);

    int Width() const { return width_; }
    int Height() const { return height_; }
    int Count() const { return count_; }
    TBitmap* Bitmap() const { return bitmap_; }
    uint32_t* Pixels() const { return pixels_; }
    bool UseBitmap() const { return useBitmap_; }
    bool Attached() const { return attached_; }
    bool IsAllocated() const { return pixels_ != nullptr; }
    bool HasBitmap() const { return bitmap_ != nullptr; }
    bool SameSize(const TImg32& other) const { return width_ == other.width_ && height_ == other.height_; }
    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

    uint32_t* PixelAddress(int x, int y) const { return pixels_ + static_cast<std::ptrdiff_t>(y) * width_ + x; }
    uint32_t* Row(int y) const { return PixelAddress(0, y); }
    uint32_t GetPixel(int x, int y) const { return Inside(x, y) ? *PixelAddress(x, y) : 0; }
    uint32_t GetPixelClamped(int x, int y) const;
    uint32_t GetPixelWrapped(int x, int y) const;
    void SetPixel(int x, int y, uint32_t colour) {
        if (Inside(x, y)) *PixelAddress(x, y) = colour;
    }
    void ClampPoint(int& x, int& y) const;

    void Fill(uint32_t colour);
    void FillRect(int x1, int y1, int x2, int y2, uint32_t colour);
    void HLine(int x1, int x2, int y, uint32_t colour);
    void VLine(int x, int y1, int y2, uint32_t colour);
    void FrameRect(int x1, int x2, int y1, int y2, uint32_t colour);
    void CopyCentered(const TImg32& source);
    // Read Count() pixels from the caller's buffer.
    void LoadFromBuffer32(const uint32_t* pixels, bool invertFourth);
    void LoadFromBuffer24(const uint8_t* bytes, bool padded);
    // Each destination pixel is the 2 x 2 block below and left of twice its position, averaged in
    // linear light; nothing unless this raster is at least twice the destination both ways.
    void Downsample2x(TImg32& destination) const;

    // Light with a coverage 0..1, ignored outside the raster.
    void AddLight(int x, int y, uint32_t colour, double coverage);
    void BlendColor(int x, int y, uint32_t colour, double coverage);
    // The same with the amount already on the 0..4096 scale.
    void AddLightAmount(int x, int y, uint32_t colour, int amount);
    void BlendAmount(int x, int y, uint32_t colour, int amount);

    // Sub-pixel dots split over four pixels, added or blended.
    void StampDot(uint32_t colour, double x, double y, double weight);
    void BlendDot(uint32_t colour, double x, double y, double weight);
    void DrawDot(int x, int y, uint32_t colour, double size);
    void DrawThickLine(uint32_t colour, double x1, double y1, double x2, double y2, double weight);
    // Dotted outline of an ellipse turned by angle (radians); ratio = minor / major axis.
    void DrawEllipse(double cx, double cy, double radius, double ratio, double angle, uint32_t colour,
                     double weight, bool dashed);
    void DrawAALine(uint32_t colour, double opacity, TPointD from, TPointD to);

    // Gamma-space fill with softened corners, alpha 0..256.
    void FillRoundedRect(int x1, int x2, int y1, int y2, uint32_t colour, int alpha, int border);
    // Grey crossed frame standing in for a picture that is not there.
    void DrawGrayFrame(int x1, int x2, int y1, int y2, double opacity);
    // Mask brush: tints each pixel once and tags it with 0xCC in the fourth byte.
    void BrushStamp(int x, int y, int size, bool round);
    void BrushStroke(int x1, int y1, int x2, int y2, int size, bool round);

private:
    bool Allocate(int w, int h);

    int width_ = 0;
    int height_ = 0;
    int count_ = 0;
    TBitmap* bitmap_ = nullptr;
    std::unique_ptr<TBitmap> ownBitmap_;
    uint32_t* pixels_ = nullptr;
    TPlaneArray<uint32_t> memory_;
    bool useBitmap_ = false;
    bool attached_ = false;
};

// Anti-aliased shapes. Each Init fills a record with the geometry its Draw loop needs; Draw blends
// coverage x opacity (0..1) into the raster.
struct TLineShape {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int dx = 0, dy = 0;
    int cross = 0;
    uint32_t colour = 0;
    int width = 1;
    float length = 0; // includes 1e-12 so that a point never divides by zero
    float invLength = 0;
};
struct TRulerShape : TLineShape {
    int sections = 0;
};
struct TEllipseShape {
    int left = 0, bottom = 0, right = 0, top = 0;
    int w = 0, h = 0;
    uint32_t colour = 0;
    int thickness = 0;
    double cx = 0, cy = 0;
};
struct TDiscShape {
    uint32_t colour = 0;
    int size = 0;
    float cx = 0, cy = 0;
};
struct TRectShape {
    int left = 0, bottom = 0, right = 0, top = 0;
    uint32_t colour = 0;
    int width = 1;
    bool cornersOnly = false;
};
struct TPointerShape {
    int cx = 0, cy = 0;
    int size = 0;
    uint32_t colour = 0;
    int width = 1;
    bool up = false, down = false, right = false, left = false;
};
struct TCornerMarks {
    int left = 0, bottom = 0, right = 0, top = 0;
    uint32_t colour1 = 0, colour2 = 0;
};

// Makes the rectangle square about its centre, keeping its smaller side.
void SquareAboutCenter(int& x1, int& y1, int& x2, int& y2);

// Line from P1 to P2 with an arrow head at P2.
TLineShape InitLineShape(int x1, int y1, int x2, int y2, uint32_t colour, int width);
void DrawLineShape(const TLineShape& shape, TImg32& raster, double opacity);
// Bar from P1 to P2 with sections + 1 ticks on its left.
TRulerShape InitRulerShape(int x1, int y1, int x2, int y2, uint32_t colour, int width, int sections);
void DrawRulerShape(const TRulerShape& shape, TImg32& raster, double opacity);
TEllipseShape InitEllipseShape(int x1, int y1, int x2, int y2, uint32_t colour, int width, bool circle);
void DrawEllipseShape(const TEllipseShape& shape, TImg32& raster, double opacity);
TDiscShape InitDiscShape(float cx, float cy, uint32_t colour, int size);
void DrawDiscShape(const TDiscShape& shape, TImg32& raster, double opacity);
TRectShape InitRectShape(int x1, int y1, int x2, int y2, uint32_t colour, int width, bool square, bool cornersOnly);
void DrawRectShape(const TRectShape& shape, TImg32& raster, double opacity);
// Up to four wedges pointing at the centre of the rectangle.
TPointerShape InitPointerShape(int x1, int y1, int x2, int y2, uint32_t colour, int width, bool up, bool down,
                               bool right, bool left);
void DrawPointerShape(const TPointerShape& shape, TImg32& raster, double opacity);
// Dashed two-colour marks at the corners, just outside the rectangle; opaque.
TCornerMarks InitCornerMarks(int x1, int y1, int x2, int y2, uint32_t colour1, uint32_t colour2);
void DrawCornerMarks(const TCornerMarks& marks, TImg32& raster);
