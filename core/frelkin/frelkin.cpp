// The program's camera RAW decoding library: four C entry points over LibRaw. The decoded image
// stays here from di_initializew to di_finalize; the caller keeps the calls in that order under
// one lock.
#include <libraw/libraw.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#define FRELKIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The mode of di_initializew: its two low bits choose the decoding, the others add to it.
constexpr int32_t kDecodingBits = 3, kLinear = 1, kHalfSize = 3;
constexpr int32_t kCameraWB = 4, kAutoWB = 8, kCfaPlane = 16;

struct TDecoded {
    int32_t width = 0;
    int32_t height = 0;
    double time = 0;
    // Red, green and blue, or only the first: the CFA values. Row 0 is the bottom row.
    std::vector<float> planes[3];
};

TDecoded& Decoded() {
    static TDecoded decoded;
    return decoded;
}

void IgnoreDataError(void*, const char*, const int) {}

// Linear 16-bit output, as LibRaw's own tools give with "-4".
void SetColourParams(libraw_output_params_t& params, int32_t mode) {
    params.output_bps = 16;
    params.gamm[0] = params.gamm[1] = 1;
    params.no_auto_bright = 1;
    params.user_qual = (mode & kDecodingBits) == kLinear ? 0 : 3;
    params.half_size = (mode & kDecodingBits) == kHalfSize;
    params.use_camera_wb = (mode & kCameraWB) != 0;
    params.use_auto_wb = (mode & kAutoWB) != 0;
}

// The visible area of the undemosaiced sensor values.
bool TakeCfaPlane(const LibRaw& raw, TDecoded& out) {
    const libraw_image_sizes_t& sizes = raw.imgdata.sizes;
    const uint16_t* values = raw.imgdata.rawdata.raw_image;
    if (values == nullptr || sizes.raw_pitch < 2u * (sizes.left_margin + sizes.width) ||
        sizes.raw_height < sizes.top_margin + sizes.height)
        return false;
    out.width = sizes.width;
    out.height = sizes.height;
    const std::size_t pitch = sizes.raw_pitch / 2, width = sizes.width;
    out.planes[0].resize(width * sizes.height);
    for (std::size_t r = 0; r < sizes.height; ++r) {
        const uint16_t* row = values + (r + sizes.top_margin) * pitch + sizes.left_margin;
        float* target = out.planes[0].data() + (sizes.height - 1 - r) * width;
        for (std::size_t x = 0; x < width; ++x)
            target[x] = row[x];
    }
    return true;
}

bool TakeColourImage(LibRaw& raw, TDecoded& out) {
    if (raw.dcraw_process() != LIBRAW_SUCCESS) return false;
    int error = 0;
    const std::unique_ptr<libraw_processed_image_t, void (*)(libraw_processed_image_t*)> image(
        raw.dcraw_make_mem_image(&error), LibRaw::dcraw_clear_mem);
    if (!image || image->type != LIBRAW_IMAGE_BITMAP || image->bits != 16 ||
        (image->colors != 1 && image->colors != 3))
        return false;
    out.width = image->width;
    out.height = image->height;
    const std::size_t width = image->width, height = image->height, colours = image->colors;
    for (std::vector<float>& plane : out.planes)
        plane.resize(width * height);
    const unsigned char* bytes = image->data;
    for (std::size_t r = 0; r < height; ++r)
        for (std::size_t x = 0; x < width; ++x)
            for (std::size_t c = 0; c < 3; ++c) {
                uint16_t value;
                std::memcpy(&value, bytes + 2 * ((r * width + x) * colours + (colours == 3 ? c : 0)), 2);
                out.planes[c][(height - 1 - r) * width + x] = value;
            }
    return true;
}

} // namespace

// Nonzero when the file was opened and decoded. The UTF-8 name serves; the UTF-16 one is not needed here.
FRELKIN_EXPORT int32_t di_initializew(const char* fileName, int32_t mode, const char16_t*) {
    TDecoded& out = Decoded();
    out = TDecoded{};
    try {
        const auto raw = std::make_unique<LibRaw>();
        raw->set_dataerror_handler(IgnoreDataError, nullptr);
        const bool cfa = (mode & kCfaPlane) != 0;
        if (!cfa) SetColourParams(raw->imgdata.params, mode);
        if (fileName == nullptr || raw->open_file(fileName) != LIBRAW_SUCCESS ||
            raw->unpack() != LIBRAW_SUCCESS)
            return 0;
        out.time = static_cast<double>(raw->imgdata.other.timestamp);
        if (cfa ? TakeCfaPlane(*raw, out) : TakeColourImage(*raw, out)) return 1;
    } catch (...) {
    }
    out = TDecoded{};
    return 0;
}

FRELKIN_EXPORT void di_time(double* secondsSince1970) {
    if (secondsSince1970 != nullptr) *secondsSince1970 = Decoded().time;
}

FRELKIN_EXPORT void di_activate(int32_t* width, int32_t* height) {
    if (width != nullptr) *width = Decoded().width;
    if (height != nullptr) *height = Decoded().height;
}

// width x height samples into each given buffer; the decoded image is released afterwards.
FRELKIN_EXPORT void di_finalize(float* red, float* green, float* blue) {
    TDecoded& decoded = Decoded();
    float* targets[3] = {red, green, blue};
    for (int c = 0; c < 3; ++c)
        if (targets[c] != nullptr && !decoded.planes[c].empty())
            std::memcpy(targets[c], decoded.planes[c].data(), decoded.planes[c].size() * sizeof(float));
    decoded = TDecoded{};
}
