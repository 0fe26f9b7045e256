/*
 * Carries pixels between the host's float planes and the camera's 16-bit maps, corrects and
 * measures those maps, and writes the FITS header of a camera image. Host images are known by a
 * handle, where 0 means none, and their buffers are fetched anew for each operation. The copies
 * take their length from the map, so the host image must have at least as many pixels as the map.
 */
#include "plugin/picamdesk/uCcdImage.h"

#include "core/LibNumeric.h"
#include "plugin/include/PluginAbi.h"
#include "plugin/picamdesk/uDisplayParts.h"
#include "plugin/picamdesk/uFitsStr.h"
#include "plugin/picamdesk/uMisc.h"
#include "plugin/picamdesk/uMiscFeedback.h"
#include "plugin/picamdesk/uPluginLink.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

namespace {

constexpr int kAnswerFloatBuffer = 2;
// One FITS block: 36 cards of 80 characters.
constexpr int kHeaderLength = 2880;

// The negated test also sends NaN to 0. The upper limit is checked before the conversion, which
// could not hold larger values; 0.4 gives 0 and 1.5 gives 2.
uint16_t ClampRound(double v) {
    if (!(v > 0)) return 0;
    return v >= 65535 ? 65535 : static_cast<uint16_t>(std::lround(v));
}

// "12 34 56.7" with ":" between the fields.
std::string Colons(std::string text) {
    std::replace(text.begin(), text.end(), ' ', ':');
    return text;
}

// The binning factors of a mode name, 0 when it names none.
void BinningFactors(const std::string& text, int& fx, int& fy) {
    fx = fy = 0;
    // Answers 0 past the end of the text or for a non-digit, which lets the second factor stand at
    // either of two places: "2x2" has it at position 2, "1 x 2" at position 4.
    auto digit = [&](size_t i) { return i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) ? text[i] - '0' : 0; };
    if (text == "HIRES FAST") {
        fx = 1;
        fy = 2;
    } else if (text.rfind("LOWRES", 0) == 0) {
        fx = fy = 2;
    } else {
        fx = digit(0);
        fy = digit(2) != 0 ? digit(2) : digit(4);
    }
}

} // namespace

intptr_t ActiveImage() { return CallHost(HOST_FIND_IMAGE, HOST_FIND_ACTIVE, 0, 0); }

float* ImagePlaneBuffer(intptr_t image, int plane) {
    if (image == 0) return nullptr;
    float* buffer = nullptr;
    // The host writes the pointer through the passed address, but it counts only when the answer
    // names a float buffer; other buffer kinds give null.
    if (CallHost(HOST_PIXEL_BUFFER, image, reinterpret_cast<intptr_t>(&buffer), plane) != kAnswerFloatBuffer)
        return nullptr;
    return buffer;
}

// On failure both sizes are -1, whatever the host may have written before failing.
bool ImageSize(intptr_t image, int& width, int& height) {
    int32_t w = -1, h = -1;
    const bool known = image != 0 && CallHost(HOST_IMAGE_SIZE, image, reinterpret_cast<intptr_t>(&w),
                                              reinterpret_cast<intptr_t>(&h)) != 0;
    width = known ? w : -1;
    height = known ? h : -1;
    return known;
}

// Colour is recognised by planes 1 and 2 having different buffers. If the host fills in neither
// pointer, both stay null and the image counts as not coloured.
bool IsColorImage(intptr_t image) {
    float* first = nullptr;
    float* second = nullptr;
    CallHost(HOST_PIXEL_BUFFER, image, reinterpret_cast<intptr_t>(&first), 1);
    CallHost(HOST_PIXEL_BUFFER, image, reinterpret_cast<intptr_t>(&second), 2);
    return first != second;
}

bool CopyHostPlaneToMap(TDualmap& map, bool toStored, intptr_t image) {
    const float* plane = ImagePlaneBuffer(image, 1);
    if (plane == nullptr) {
        PluginErrorBox("Memory buffer kind error");
        return false;
    }
    uint16_t* to = toStored ? map.Stored() : map.Frame();
    std::transform(plane, plane + map.PixelCount(), to, [](float v) { return ClampRound(v); });
    return true;
}

// Besides copying, reports a uniform frame by its value: all pixels at 65535 answer 65535. A 0
// says nothing definite, as it stands for mixed pixels, a black frame or a failed copy. The map
// must hold at least one pixel.
int CopyMapToHostPlane(const TDualmap& map, bool fromStored, intptr_t image, int plane) {
    float* to = ImagePlaneBuffer(image, plane);
    if (to == nullptr) {
        PluginErrorBox("Memory buffer kind error");
        return 0;
    }
    const uint16_t* from = fromStored ? map.Stored() : map.Frame();
    const int n = map.PixelCount();
    std::copy(from, from + n, to);
    const uint16_t first = from[0];
    return std::all_of(from, from + n, [first](uint16_t v) { return v == first; }) ? first : 0;
}

void SubtractFrame16(uint16_t* a, const uint16_t* b, int n) {
    // Stops at 0, because the unsigned result would wrap: 100 minus 130 would become 65506.
    for (int i = 0; i < n; ++i) a[i] = a[i] > b[i] ? static_cast<uint16_t>(a[i] - b[i]) : 0;
}

// The dark must already be in the stored plane. The frame is overwritten, so a second call
// subtracts the dark again.
void SubtractDark(TDualmap& map) { SubtractFrame16(map.Frame(), map.Stored(), map.PixelCount()); }

bool FlatField(TDualmap& map, const TDualmap& flat, double mean) {
    if (map.PixelCount() != flat.PixelCount()) {
        PluginErrorBox("Flat field internal error");
        return false;
    }
    uint16_t* frame = map.Frame();
    const uint16_t* f = flat.Frame();
    const int n = map.PixelCount();
    const float m = static_cast<float>(mean);
    for (int i = 0; i < n; ++i) {
        // Scales each pixel by mean over flat: with mean 20000, a pixel of 3000 over a flat of
        // 10000 becomes 6000. The small addend prevents a division by zero, and the limit is
        // applied before rounding so the result fits 16 bits.
        const float v = m * static_cast<float>(frame[i]) / (static_cast<float>(f[i]) + 0.001f);
        frame[i] = static_cast<uint16_t>(std::min(v, 65535.0f) + 0.5f);
    }
    return true;
}

// Takes up to 4000 evenly spaced samples, so the cost hardly grows with the image, and derives the
// levels from the values at one and two thirds of their sorted order. With thirds of 1000 and
// 1040, e is 20: hard gives 880 to 1280, soft 960 to 1600, both then held within the sampled
// range. The map must not be empty.
void AutoDisplayLevels(const TDualmap& map, bool soft, int& low, int& high) {
    const int pixels = map.PixelCount();
    const int n = std::min(pixels, 4000);
    std::vector<int> samples(static_cast<size_t>(n));
    const double step = static_cast<double>(pixels) / (n + 1);
    const uint16_t* frame = map.Frame();
    for (int i = 0; i < n; ++i) samples[static_cast<size_t>(i)] = frame[static_cast<int>(step * i)];
    std::sort(samples.begin(), samples.end());
    const int a = samples[static_cast<size_t>(n * 0.333)], b = samples[static_cast<size_t>(n * 0.666)];
    const int e = std::max(1, (b - a) / 2);
    low = soft ? a - 2 * e : a - 6 * e;
    high = soft ? b + 28 * e : b + 12 * e;
    low = std::max(low, samples.front());
    high = std::min(high, samples.back());
}

// Fields outside their valid range leave their cards out: negative seconds or right ascension, a
// temperature of 60 or more, empty texts. A zero local start also drops the UT date and the Julian
// date.
std::string BuildCameraHeader(const TCameraHeader& h) {
    tfitsstrings header;
    NewHeader(header);
    SetGeometry(header, h.width, h.height, 16, h.colour);
    if (h.seconds >= 0) {
        PutNumber(header, "EXPTIME", true, h.seconds);
        PutNumber(header, "EXPOSURE", true, h.seconds);
    }
    if (h.temperature < 60) PutNumber(header, "TEMPERAT", true, h.temperature);
    if (h.localStart != 0) {
        PutDate(header, "DATE-OBS", "UT", h.utStart, true);
        PutNumber(header, "JD", true, DateTimeToJulianDate(h.utStart));
        PutDate(header, "DATE-LOC", "LT", h.localStart, true);
    }
    if (!h.object.empty()) PutString(header, "OBJECT", h.object, true);
    if (!h.filter.empty()) PutString(header, "FILTER", h.filter, true);
    double px = h.pixelX, py = h.pixelY;
    if (px > 0 && py > 0) {
        int fx = 0, fy = 0;
        BinningFactors(h.binning, fx, fy);
        if (fx > 0 && fy > 0) {
            // The header gives the size of the binned pixel: 7.4 in a 2x2 mode becomes 14.8. A
            // mode without readable factors keeps the unbinned size.
            px *= fx;
            py *= fy;
        }
        PutNumber(header, "XPIXSZ", true, px);
        PutNumber(header, "YPIXSZ", true, py);
    }
    if (!h.comment.empty()) header.Add("COMMENT " + h.comment);
    if (h.raHours >= 0) {
        PutString(header, "RA", Colons(FormatRA(h.raHours)), true);
        PutString(header, "OBJCTRA", Colons(FormatRA(h.raHours)), true);
        PutString(header, "DEC", Colons(FormatDec(h.dec)), true);
        PutString(header, "OBJCTDEC", Colons(FormatDec(h.dec)), true);
    }
    FinishHeader(header);
    std::string text = JoinedCards(header);
    if (text.size() > kHeaderLength) text.resize(kHeaderLength);
    return text;
}
