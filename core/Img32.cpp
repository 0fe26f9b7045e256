/*
 * Gives a raster its pixel memory and does the basic filling, copying, halving and light mixing on
 * it. SetSize and AttachBitmap set up the storage, after which pixels_ points at count_ contiguous
 * pixels that the other methods index directly. The light methods and Downsample2x widen channels
 * through LinearOf, combine them on the 0..4095 scale and narrow them through GammaOf, so both
 * tables must be filled first. AddColorSat and MixColor work on the gamma-coded channels instead.
 */
#include "core/Img32.h"

#include "core/LibUiHooks.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

uint16_t LinearOf[256];
uint8_t GammaOf[4096];

// The guard also keeps negative input away from pow, which yields NaN for a negative base with a
// fractional exponent.
double GammaDecode(double x) { return x <= 0 ? 0.0 : std::pow(x, 2.2); }
double GammaEncode(double x) { return x <= 0 ? 0.0 : std::pow(x, 1.0 / 2.2); }

void BuildGammaTables() {
    // 255 maps to 4095 and 128 to 899, which GammaOf turns back into 128. The darkest channels do
    // not survive the round trip: 4 becomes 0, and 5 becomes 1 and then 6.
    for (int i = 0; i < 256; ++i) LinearOf[i] = static_cast<uint16_t>(RoundHalfEven(GammaDecode(i / 255.0) * 4095));
    for (int j = 0; j < 4096; ++j) GammaOf[j] = static_cast<uint8_t>(RoundHalfEven(GammaEncode(j / 4095.0) * 255));
}

namespace {
// The comma expression runs the build during static initialization. The order against static
// initializers in other source files is not fixed, so such code must call BuildGammaTables itself
// before drawing.
const bool gTablesBuilt = (BuildGammaTables(), true);

inline int Channel(uint32_t c, int shift) { return static_cast<int>(c >> shift & 0xFF); }
} // namespace

uint32_t GetSysColorPixel(int index) { return SwapRedBlue(GetSystemColor(index)); }

uint32_t AddColorSat(uint32_t c, uint32_t a) {
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8)
        out |= static_cast<uint32_t>(IntMin(Channel(c, shift) + Channel(a, shift), 255)) << shift;
    return out;
}

uint32_t SubColorSat(uint32_t c, uint32_t a) { return SubtractColors(c, a); }

// Full weight is 256, not 255, so the shift by 8 returns a exactly; alpha 128 between 0 and 255
// gives 127. Alpha outside 0..256 would let a channel spill into its neighbours.
uint32_t MixColor(uint32_t c, uint32_t a, int alpha) {
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8)
        out |= static_cast<uint32_t>((Channel(c, shift) * (256 - alpha) + Channel(a, shift) * alpha) >> 8) << shift;
    return out;
}

uint32_t BlendAlpha8(uint32_t pixel, uint32_t colour, int alpha) { return MixColor(pixel, colour, alpha); }

// ---- lifetime and access

void TImg32::Clear() {
    // Only owned storage is freed; an attached bitmap is merely forgotten. useBitmap_ survives, so
    // a later SetSize allocates a bitmap again.
    ownBitmap_.reset();
    memory_.reset();
    bitmap_ = nullptr;
    pixels_ = nullptr;
    width_ = height_ = count_ = 0;
    attached_ = false;
}

bool TImg32::SetSize(int w, int h) {
    if (IsAllocated() && w == width_ && h == height_) return true;
    Clear();
    // An empty size counts as success, so true does not imply IsAllocated.
    if (w <= 0 || h <= 0) return true;
    if (!Allocate(w, h)) {
        // A failed Allocate can leave an ownBitmap_ object behind, which this removes.
        Clear();
        return false;
    }
    width_ = w;
    height_ = h;
    count_ = w * h;
    return true;
}

bool TImg32::Allocate(int w, int h) {
    // The product is formed in size_t because count_ is an int: 50000 x 50000 is 2,500,000,000 and
    // is refused.
    const std::size_t count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    if (count > static_cast<std::size_t>(INT32_MAX)) return false;
    if (useBitmap_) {
        ownBitmap_ = std::make_unique<TBitmap>();
        if (!ownBitmap_->SetSize(w, h, TPixelFormat::pf32bit)) return false;
        bitmap_ = ownBitmap_.get();
        pixels_ = reinterpret_cast<uint32_t*>(bitmap_->Row(0));
        return true;
    }
    memory_ = AllocPlaneArray<uint32_t>(count);
    pixels_ = memory_.get();
    return pixels_ != nullptr;
}

void TImg32::AttachBitmap(TBitmap& bitmap) {
    // Checked before Clear, so a throw leaves the raster as it was.
    if (bitmap.Format() != TPixelFormat::pf32bit) throw std::invalid_argument("BMP not 32 bit");
    Clear();
    attached_ = true;
    useBitmap_ = true;
    bitmap_ = &bitmap;
    // An empty bitmap stays attached without pixels: HasBitmap is true while IsAllocated is false.
    if (bitmap.Empty()) return;
    width_ = bitmap.Width();
    height_ = bitmap.Height();
    count_ = width_ * height_;
    // Row(0) is the bottom line and 32-bit rows need no padding, so the rows are contiguous bottom-up.
    pixels_ = reinterpret_cast<uint32_t*>(bitmap.Row(0));
}

uint32_t TImg32::GetPixelClamped(int x, int y) const {
    if (!IsAllocated()) return 0;
    ClampPoint(x, y);
    return *PixelAddress(x, y);
}

uint32_t TImg32::GetPixelWrapped(int x, int y) const {
    if (!IsAllocated()) return 0;
    x %= width_;
    // The remainder takes the sign of x, so with width 100 x = -1 stays -1 and is lifted to 99.
    if (x < 0) x += width_;
    y %= height_;
    if (y < 0) y += height_;
    return *PixelAddress(x, y);
}

void TImg32::ClampPoint(int& x, int& y) const {
    // Needs a non-empty raster, otherwise the range would be 0..-1; GetPixelClamped tests for that
    // first.
    x = IntClamp(x, 0, width_ - 1);
    y = IntClamp(y, 0, height_ - 1);
}

void TImg32::Fill(uint32_t colour) {
    for (int i = 0; i < count_; ++i) pixels_[i] = colour;
}

// Corners may come in any order and both are included. HLine and VLine do not sort: reversed ends
// draw nothing.
void TImg32::FillRect(int x1, int y1, int x2, int y2, uint32_t colour) {
    SortIntPair(x1, x2);
    SortIntPair(y1, y2);
    x1 = IntMax(x1, 0);
    y1 = IntMax(y1, 0);
    x2 = IntMin(x2, width_ - 1);
    y2 = IntMin(y2, height_ - 1);
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) *PixelAddress(x, y) = colour;
}

void TImg32::HLine(int x1, int x2, int y, uint32_t colour) {
    if (y < 0 || y >= height_) return;
    x1 = IntMax(x1, 0);
    x2 = IntMin(x2, width_ - 1);
    for (int x = x1; x <= x2; ++x) *PixelAddress(x, y) = colour;
}

void TImg32::VLine(int x, int y1, int y2, uint32_t colour) {
    if (x < 0 || x >= width_) return;
    y1 = IntMax(y1, 0);
    y2 = IntMin(y2, height_ - 1);
    for (int y = y1; y <= y2; ++y) *PixelAddress(x, y) = colour;
}

// The arguments run x1, x2, y1, y2, unlike FillRect. A side outside the raster is left out, not
// moved to the edge.
void TImg32::FrameRect(int x1, int x2, int y1, int y2, uint32_t colour) {
    HLine(x1, x2, y1, colour);
    HLine(x1, x2, y2, colour);
    VLine(x1, y1, y2, colour);
    VLine(x2, y1, y2, colour);
}

void TImg32::CopyCentered(const TImg32& source) {
    if (SameSize(source)) {
        if (count_ > 0) std::memcpy(pixels_, source.pixels_, static_cast<std::size_t>(count_) * 4);
        return;
    }
    // A source 100 wide into 60 gives ox = 20 and crops; 60 into 100 gives -20, and GetPixel
    // supplies 0 for the border.
    const int ox = (source.width_ - width_) / 2;
    const int oy = (source.height_ - height_) / 2;
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) *PixelAddress(x, y) = source.GetPixel(x + ox, y + oy);
}

void TImg32::LoadFromBuffer32(const uint32_t* pixels, bool invertFourth) {
    for (int i = 0; i < count_; ++i) pixels_[i] = invertFourth ? pixels[i] ^ 0xFF000000u : pixels[i];
}

void TImg32::LoadFromBuffer24(const uint8_t* bytes, bool padded) {
    const std::size_t rowBytes = static_cast<std::size_t>(width_) * 3;
    // Padding rounds a row up to a multiple of 4 bytes: width 5 needs 15 bytes and takes 16.
    const std::size_t stride = padded ? (rowBytes + 3) & ~std::size_t{3} : rowBytes;
    for (int y = 0; y < height_; ++y) {
        const uint8_t* p = bytes + stride * static_cast<std::size_t>(y);
        uint32_t* row = Row(y);
        for (int x = 0; x < width_; ++x, p += 3) row[x] = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16;
    }
}

void TImg32::Downsample2x(TImg32& destination) const {
    if (width_ < 2 || height_ < 2 || width_ < 2 * destination.width_ || height_ < 2 * destination.height_) return;
    for (int y = 0; y < destination.height_; ++y) {
        const uint32_t* low = Row(2 * y);
        const uint32_t* high = Row(2 * y + 1);
        uint32_t* out = destination.Row(y);
        for (int x = 0; x < destination.width_; ++x) {
            const uint32_t block[4] = {low[2 * x], low[2 * x + 1], high[2 * x], high[2 * x + 1]};
            uint32_t pixel = 0;
            for (int shift = 0; shift < 24; shift += 8) {
                // Starting at 2 makes the shift round to nearest, and four times 4095 still ends
                // at 4095, inside the table. Two black and two white pixels give 2048, which
                // encodes to 186, where a gamma-space mean would give about 127.
                int sum = 2;
                for (uint32_t p : block) sum += LinearOf[Channel(p, shift)];
                pixel |= uint32_t{GammaOf[sum >> 2]} << shift;
            }
            // The fourth byte is no light value, so it is averaged without the tables.
            int fourth = 2;
            for (uint32_t p : block) fourth += Channel(p, 24);
            out[x] = pixel | static_cast<uint32_t>(fourth >> 2) << 24;
        }
    }
}

// ---- light

void TImg32::AddLight(int x, int y, uint32_t colour, double coverage) {
    // Coverage 0.5 becomes 2048. Negative coverage ends at or below 0 and is dropped by the amount
    // test.
    AddLightAmount(x, y, colour, static_cast<int>(RoundClamp(coverage * 4096, -1, 4096)));
}

void TImg32::AddLightAmount(int x, int y, uint32_t colour, int amount) {
    if (!Inside(x, y) || amount <= 0) return;
    if (amount > 4096) amount = 4096;
    uint32_t* p = PixelAddress(x, y);
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int sum = LinearOf[Channel(*p, shift)] + ((LinearOf[Channel(colour, shift)] * amount) >> 12);
        // The sum can reach 8190, beyond the end of GammaOf, so it must saturate before the
        // lookup.
        out |= uint32_t{sum >= 4095 ? uint8_t{255} : GammaOf[sum]} << shift;
    }
    *p = out;
}

void TImg32::BlendColor(int x, int y, uint32_t colour, double coverage) {
    BlendAmount(x, y, colour, static_cast<int>(RoundClamp(coverage * 4096, -1, 4096)));
}

void TImg32::BlendAmount(int x, int y, uint32_t colour, int amount) {
    if (!Inside(x, y) || amount < 1) return;
    uint32_t* p = PixelAddress(x, y);
    // Full coverage stores the colour exactly, where the tables would shift dark channels, and
    // keeps 4096 - amount from going negative below.
    if (amount >= 4096) {
        *p = colour & 0xFFFFFF;
        return;
    }
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        // The weights add up to 4096, so the result never exceeds 4095 and needs no saturation,
        // unlike in AddLightAmount.
        const int mixed = (LinearOf[Channel(*p, shift)] * (4096 - amount) + LinearOf[Channel(colour, shift)] * amount) >> 12;
        out |= uint32_t{GammaOf[mixed]} << shift;
    }
    *p = out;
}
