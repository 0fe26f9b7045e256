#include "plugin/picamdesk/host/uCcdImage.h"

#include "core/ImaFitsHeader.h"
#include "core/LibNumText.h"
#include "core/LibNumeric.h"
#include "core/PluginAbi.h"
#include "plugin/picamdesk/common/uDisplayParts.h"
#include "plugin/picamdesk/image/uFitsStr.h"
#include "plugin/picamdesk/common/uMisc.h"
#include "plugin/picamdesk/host/uMiscFeedback.h"
#include "plugin/picamdesk/host/uPluginLink.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <emmintrin.h>
#include <vector>

namespace {

constexpr int kAnswerFloatBuffer = 2;
constexpr int kHeaderLength = 2880;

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

// Eight 16-bit values as two groups of four floats.
inline void WidenEight(const uint16_t* from, __m128& low, __m128& high) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const __m128i zero = _mm_setzero_si128();
    low = _mm_cvtepi32_ps(_mm_unpacklo_epi16(v, zero));
    high = _mm_cvtepi32_ps(_mm_unpackhi_epi16(v, zero));
}

void WidenToFloats(const uint16_t* from, float* to, int n) {
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        __m128 low, high;
        WidenEight(from + i, low, high);
        _mm_storeu_ps(to + i, low);
        _mm_storeu_ps(to + i + 4, high);
    }
    for (; i < n; ++i) to[i] = from[i];
}

// mean * frame / (flat + 0.001), rounded and kept within 0 .. 65535 (NaN gives 0). Eight pixels at a
// time with the same single-precision steps as one at a time, so both give the same values.
void DivideByFlat(uint16_t* frame, const uint16_t* flat, int n, float mean) {
    const __m128 m = _mm_set1_ps(mean);
    const __m128 offset = _mm_set1_ps(0.001f);
    const __m128 top = _mm_set1_ps(65535.0f);
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 zero = _mm_setzero_ps();
    // Rounds four results to integers 0 .. 65535, moved down by 32768 for the signed pack.
    auto scaled = [&](__m128 x, __m128 f) {
        const __m128 v = _mm_div_ps(_mm_mul_ps(m, x), _mm_add_ps(f, offset));
        const __m128 c = _mm_max_ps(_mm_min_ps(top, v), zero);
        return _mm_sub_epi32(_mm_cvttps_epi32(_mm_add_ps(c, half)), _mm_set1_epi32(32768));
    };
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        __m128 x0, x1, f0, f1;
        WidenEight(frame + i, x0, x1);
        WidenEight(flat + i, f0, f1);
        const __m128i packed = _mm_packs_epi32(scaled(x0, f0), scaled(x1, f1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(frame + i), _mm_xor_si128(packed, _mm_set1_epi16(-32768)));
    }
    for (; i < n; ++i) {
        const float v = mean * static_cast<float>(frame[i]) / (static_cast<float>(flat[i]) + 0.001f);
        float c = std::min(v, 65535.0f);
        if (!(c > 0)) c = 0;
        frame[i] = static_cast<uint16_t>(c + 0.5f);
    }
}

} // namespace

intptr_t ActiveImage() { return CallHost(HOST_FIND_IMAGE, HOST_FIND_ACTIVE, 0, 0); }

float* ImagePlaneBuffer(intptr_t image, int plane) {
    if (image == 0) return nullptr;
    float* buffer = nullptr;
    if (CallHost(HOST_PIXEL_BUFFER, image, reinterpret_cast<intptr_t>(&buffer), plane) != kAnswerFloatBuffer)
        return nullptr;
    return buffer;
}

bool ImageSize(intptr_t image, int& width, int& height) {
    int32_t w = -1, h = -1;
    const bool known = image != 0 && CallHost(HOST_IMAGE_SIZE, image, reinterpret_cast<intptr_t>(&w),
                                              reinterpret_cast<intptr_t>(&h)) != 0;
    width = known ? w : -1;
    height = known ? h : -1;
    return known;
}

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

int CopyMapToHostPlane(const TDualmap& map, bool fromStored, intptr_t image, int plane) {
    float* to = ImagePlaneBuffer(image, plane);
    if (to == nullptr) {
        PluginErrorBox("Memory buffer kind error");
        return 0;
    }
    const uint16_t* from = fromStored ? map.Stored() : map.Frame();
    const int n = map.PixelCount();
    WidenToFloats(from, to, n);
    const uint16_t first = from[0];
    return std::all_of(from, from + n, [first](uint16_t v) { return v == first; }) ? first : 0;
}

void SubtractFrame16(uint16_t* a, const uint16_t* b, int n) {
    for (int i = 0; i < n; ++i) a[i] = a[i] > b[i] ? static_cast<uint16_t>(a[i] - b[i]) : 0;
}

void SubtractDark(TDualmap& map) { SubtractFrame16(map.Frame(), map.Stored(), map.PixelCount()); }

bool FlatField(TDualmap& map, const TDualmap& flat, double mean) {
    if (map.PixelCount() != flat.PixelCount()) {
        PluginErrorBox("Flat field internal error");
        return false;
    }
    DivideByFlat(map.Frame(), flat.Frame(), map.PixelCount(), static_cast<float>(mean));
    return true;
}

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

namespace {

// A real in the fixed format's columns, rounded to the decimals, trailing zeros dropped (-5.29).
void PutShortNumber(tfitsstrings& header, const std::string& key, double value, int decimals) {
    std::string text = FormatFixed(value, decimals);
    if (text.find('.') == std::string::npos) text += ".0";
    while (text.size() > 3 && text.back() == '0' && text[text.size() - 2] != '.') text.pop_back();
    if (text == "-0.0") text = "0.0";
    DeleteKey(header, key);
    header.Add(PadFitsKey(key) + "= " + PadLeft(text, 20));
}

void PutInteger(tfitsstrings& header, const std::string& key, int64_t value) {
    DeleteKey(header, key);
    header.Add(PadFitsKey(key) + "= " + FormatFitsInt(value));
}

// A quote inside a FITS string is written twice.
std::string FitsQuoted(const std::string& text) {
    std::string quoted;
    for (char c : text) {
        quoted += c;
        if (c == '\'') quoted += '\'';
    }
    return quoted;
}

} // namespace

std::string BuildCameraHeader(const TCameraHeader& h) {
    tfitsstrings header;
    NewHeader(header);
    SetGeometry(header, h.width, h.height, 16, h.colour);
    if (h.seconds >= 0) {
        PutShortNumber(header, "EXPTIME", h.seconds, 6);
        PutShortNumber(header, "EXPOSURE", h.seconds, 6);
    }
    if (h.temperature < 60) {
        PutShortNumber(header, "TEMPERAT", h.temperature, 2);
        PutShortNumber(header, "CCD-TEMP", h.temperature, 2);
    }
    if (h.setTemperature < 60) PutShortNumber(header, "SET-TEMP", h.setTemperature, 2);
    int fx = 0, fy = 0;
    BinningFactors(h.binning, fx, fy);
    if (fx > 0 && fy > 0) {
        PutInteger(header, "XBINNING", fx);
        PutInteger(header, "YBINNING", fy);
    }
    if (h.localStart != 0) {
        PutDate(header, "DATE-OBS", "UT", h.utStart, true);
        PutNumber(header, "JD", true, DateTimeToJulianDate(h.utStart));
        PutDate(header, "DATE-LOC", "LT", h.localStart, true);
    }
    if (!h.object.empty()) PutString(header, "OBJECT", FitsQuoted(h.object), true);
    if (!h.instrument.empty()) PutString(header, "INSTRUME", FitsQuoted(h.instrument), true);
    if (!h.telescope.empty()) PutString(header, "TELESCOP", FitsQuoted(h.telescope), true);
    if (!h.filter.empty()) PutString(header, "FILTER", FitsQuoted(h.filter), true);
    double px = h.pixelX, py = h.pixelY;
    if (px > 0 && py > 0) {
        if (fx > 0 && fy > 0) {
            px *= fx;
            py *= fy;
        }
        PutShortNumber(header, "XPIXSZ", px, 3);
        PutShortNumber(header, "YPIXSZ", py, 3);
    }
    if (h.focalLength > 0) PutShortNumber(header, "FOCALLEN", h.focalLength, 1);
    if (!h.comment.empty()) header.Add("COMMENT " + h.comment);
    if (h.raHours >= 0) {
        PutString(header, "RA", Colons(FormatRA(h.raHours)), true);
        PutString(header, "OBJCTRA", Colons(FormatRA(h.raHours)), true);
        PutString(header, "DEC", Colons(FormatDec(h.dec)), true);
        PutString(header, "OBJCTDEC", Colons(FormatDec(h.dec)), true);
        PutShortNumber(header, "EQUINOX", 2000, 1);
        PutString(header, "RADESYS", "FK5", true);
    }
    FinishHeader(header);
    std::string text = JoinedCards(header);
    if (text.size() > kHeaderLength) text.resize(kHeaderLength);
    return text;
}
