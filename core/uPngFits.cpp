// The PNG reader of the image table and the mask and image writers on the codec of uPng.cpp.
#include "core/uPng.h"

#include "core/ImaColor.h"
#include "core/ImaFits.h"
#include "core/ImaFitsKeys.h"
#include "core/uRasters.h"

#include <cmath>

namespace {


int SampleOf(float value) {
    if (!(value > 0)) return 0;
    return value >= 65535 ? 65535 : static_cast<int>(std::nearbyint(value));
}

} // namespace

void ReadPngImage(const std::string& fileName, TBitmap*, TQImage& image) {
    if (!HasFileExtension(fileName, {".png"})) return;
    TPNGManager png;
    if (!png.ReadHeader(fileName)) png.Width = png.Height = 0;
    const int width = png.Width, height = png.Height;
    if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide) {
        image.AddFlags(sfFailed | sfTooLarge);
        return;
    }
    // The pixels are decoded before the image takes its memory, so that damaged data never cost
    // the planes of the size the header claims.
    if (!png.ReadPixels(fileName)) {
        if (PngFileIsSound(png, fileName))
            ReadFreeImageFile(fileName, image);
        else
            image.AddFlags(sfFailed);
        return;
    }
    const bool colour = png.Color || png.Palette;
    // Palette and packed grey samples come out as 8-bit values.
    const int bitpix = png.BitDepth == 16 ? 16 : 8;
    image.Allocate(width, height, colour);
    const bool withHeader = !png.HeaderText.empty();
    if (!withHeader) WriteFitsGeometry(image.Header(), width, height, bitpix, colour);
    const bool alpha = png.Alpha;
    TQMask& mask = image.GetMask();
    if (alpha) mask.Allocate();
    const int alphaScale = png.BitDepth == 16 ? 1 : 256;
    for (int i = 0; i < height; ++i)
        for (int x = 0; x < width; ++x) {
            int a, r, g, b;
            png.GetPixel(x, height - 1 - i, a, r, g, b);
            image.SetPixelRGB(x, i, static_cast<float>(r), static_cast<float>(g), static_cast<float>(b));
            if (alpha) mask.SetValue(x, i, static_cast<uint16_t>(a * alphaScale));
        }
    if (alpha) {
        mask.UpdateBounds();
        mask.SetModified();
    }
    image.AddFlags(sfRecognised);
    if (!withHeader) {
        if (bitpix == 8) image.AddFlags(sfRasterPicture | sfSamples8Bit);
        return;
    }
    ParseFitsHeaderText(image.Header(), png.HeaderText, width, height, colour, bitpix);
    image.AddFlags(sfHeaderKeys);
    image.ReadSolution();
}

bool SaveMaskAsPng(const TQMask& mask, const std::string& fileName, int bits) {
    if (!mask.IsAllocated() || (bits != 8 && bits != 16)) return false;
    TPNGManager png;
    png.Width = mask.Width();
    png.Height = mask.Height();
    png.BitDepth = bits;
    png.ColorType = 0;
    if (!png.AllocateImage()) return false;
    for (int i = 0; i < png.Height; ++i)
        for (int x = 0; x < png.Width; ++x) {
            const int value = mask.GetValue(x, png.Height - 1 - i);
            png.SetPixel(x, i, 0, bits == 8 ? value / 256 : value);
        }
    return png.SaveToFile(fileName);
}

bool SavePngFits(TQImage& image, const std::string& fileName) {
    TPNGManager png;
    png.Width = image.GetWidth();
    png.Height = image.GetHeight();
    // The FITS writer's choice of sample type: bytes when every plane fits them, else 16 bits.
    png.BitDepth = ChooseFitsBitpix(image) == fbUInt8 ? 8 : 16;
    png.ColorType = image.IsColor() ? 2 : 0;
    if (!png.AllocateImage()) return false;
    const int height = png.Height;
    for (int i = 0; i < height; ++i)
        for (int x = 0; x < png.Width; ++x) {
            const int y = height - 1 - i;
            if (image.IsColor())
                png.SetPixelRGB(x, i, SampleOf(image.RedPlane().GetPixel(x, y)),
                                SampleOf(image.Plane1().GetPixel(x, y)), SampleOf(image.BluePlane().GetPixel(x, y)));
            else
                png.SetPixel(x, i, 0, SampleOf(image.Plane1().GetPixel(x, y)));
        }
    TFitsStrings& header = image.Header();
    WriteFitsGeometry(header, png.Width, height, png.BitDepth, image.IsColor());
    png.HeaderText = std::string(kPngHeaderTag);
    for (const std::string& card : header) png.HeaderText += card + '\n';
    return png.SaveToFile(fileName);
}
