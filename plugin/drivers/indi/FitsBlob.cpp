#include "plugin/drivers/indi/FitsBlob.h"

#include "core/ImaFitsBuffer.h"

#include <algorithm>
#include <string_view>

namespace {

// A .fits.fz's uncompressed file: the image's data and a header of up to this many blocks.
constexpr int64_t kLargestHeader = 2880 * 64;

bool Refuse(std::string& error, std::string why) {
    error = std::move(why);
    return false;
}

std::string Told(const TFitsBufferError& fault) {
    switch (fault.Fault) {
    case TFitsBufferFault::Unsupported: return "The camera's frame does not read: " + fault.Text;
    case TFitsBufferFault::NoMemory: return "No memory for the camera's frame: " + fault.Text;
    default: return std::string(kFrameCameDamaged) + ": " + fault.Text;
    }
}

} // namespace

bool ReadFitsBlob(const void* bytes, size_t size, const TFitsBlobClaim& claim, TCameraFrame& frame,
                  std::string& error) {
    const bool compressed = claim.Format == ".fits.fz";
    if (!compressed && static_cast<int64_t>(size) != claim.Size)
        return Refuse(error, std::string(kFrameCameDamaged) + ": " + std::to_string(size) + " bytes of the " +
                                 std::to_string(claim.Size) + " it claims");
    const std::string_view file(static_cast<const char*>(bytes), size);
    TFitsImageUnit image;
    TFitsBufferError fault;
    if (!FindFitsImage(file, std::min(claim.MaxWidth, 65535), std::min(claim.MaxHeight, 65535), image, fault)) {
        if (fault.Fault == TFitsBufferFault::TooLarge)
            return Refuse(error, "The camera's frame has " + fault.Text + ", larger than the " +
                                     std::to_string(claim.MaxWidth) + " x " + std::to_string(claim.MaxHeight) +
                                     " the exposure asked for");
        return Refuse(error, Told(fault));
    }
    // The size is that of the file before compression: its image's data must fit in it.
    const int64_t data = image.Width * image.Height * image.Planes * (std::abs(image.Bitpix) / 8);
    if (compressed && (claim.Size < data || claim.Size > data + kLargestHeader))
        return Refuse(error, std::string(kFrameCameDamaged) + ": an image of " + std::to_string(data) +
                                 " bytes in a file that claims " + std::to_string(claim.Size));
    if (!ReadFitsImage16(file, image, frame.Pixels, fault)) {
        frame.Pixels = {};
        return Refuse(error, Told(fault));
    }
    frame.Width = static_cast<int>(image.Width);
    frame.Height = static_cast<int>(image.Height);
    frame.DateObs = GetFitsString(image.Unit.Header, "DATE-OBS");
    return true;
}
