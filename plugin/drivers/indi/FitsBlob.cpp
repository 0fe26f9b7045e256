#include "plugin/drivers/indi/FitsBlob.h"

#include <fitsio.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

std::string FitsError(int status) {
    char text[FLEN_STATUS] = "";
    fits_get_errstatus(status, text);
    return std::string("The camera's frame does not read: ") + text;
}

} // namespace

bool ReadFitsBlob(const void* bytes, size_t size, TCameraFrame& frame, std::string& error) {
    // cfitsio may grow a memory file it was given; it gets a copy of its own.
    size_t length = size;
    void* memory = std::malloc(length > 0 ? length : 1);
    if (memory == nullptr) {
        error = "No memory for the camera's frame";
        return false;
    }
    std::memcpy(memory, bytes, size);
    fitsfile* file = nullptr;
    int status = 0;
    if (fits_open_memfile(&file, "frame.fits", READONLY, &memory, &length, 0, std::realloc, &status) != 0) {
        std::free(memory);
        error = FitsError(status);
        return false;
    }
    // An fpack file keeps its image in the extension after an empty primary.
    int axes = 0;
    long dimensions[3] = {0, 0, 1};
    while (status == 0) {
        int type = 0;
        fits_get_hdu_type(file, &type, &status);
        if (status == 0 && type == IMAGE_HDU) {
            fits_get_img_dim(file, &axes, &status);
            if (status == 0 && axes >= 2) break;
        }
        fits_movrel_hdu(file, 1, nullptr, &status);
    }
    if (status == 0) fits_get_img_size(file, std::min(axes, 3), dimensions, &status);
    const long long pixels = static_cast<long long>(dimensions[0]) * dimensions[1];
    if (status == 0 && (dimensions[0] <= 0 || dimensions[1] <= 0 || dimensions[0] > 65535 || dimensions[1] > 65535)) {
        fits_close_file(file, &status);
        std::free(memory);
        error = "The camera's frame has no image";
        return false;
    }
    if (status == 0) {
        frame.Width = static_cast<int>(dimensions[0]);
        frame.Height = static_cast<int>(dimensions[1]);
        frame.Pixels.assign(static_cast<size_t>(pixels), 0);
        int anyNull = 0;
        unsigned short none = 0;
        fits_read_img(file, TUSHORT, 1, pixels, &none, frame.Pixels.data(), &anyNull, &status);
        // Values out of the 16-bit range are clipped by the conversion; that is no failure.
        if (status == NUM_OVERFLOW) status = 0;
    }
    if (status == 0) {
        char date[FLEN_VALUE] = "";
        int missing = 0;
        fits_read_key(file, TSTRING, "DATE-OBS", date, nullptr, &missing);
        frame.DateObs = missing == 0 ? date : "";
    }
    const int failure = status;
    status = 0;
    fits_close_file(file, &status);
    std::free(memory);
    if (failure != 0) {
        error = FitsError(failure);
        return false;
    }
    return true;
}
