#pragma once
// Luminance reads over the box about a star. Most boxes of a mono image lie inside it; their
// pixels come straight from the plane, the rest through the image's own reads, which handle the
// edges and colour. Either way a pixel reads the same value.
#include "core/ImaBW.h"
#include "core/ImaColor.h"

#include <cstdint>

// Calls body(read) once, read(x, y) being the luminance of a pixel of the box [left, right] x
// [bottom, top]; outside is read(x, y) where the box leaves the image or the image is in colour.
template <class Outside, class Body>
void WithStarBoxReads(const TQImage& image, int64_t left, int64_t bottom, int64_t right, int64_t top,
                      const Outside& outside, const Body& body) {
    if (!image.IsColor() && left >= 0 && bottom >= 0 && right < image.GetWidth() && top < image.GetHeight()) {
        const TBWImage& plane = image.Plane1();
        body([&plane](int x, int y) { return *plane.PixelAddr(x, y); });
    } else {
        body(outside);
    }
}
