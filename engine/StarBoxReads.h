#pragma once
// Luminance reads over the box about a star. Most boxes of a mono image lie inside it; their
// pixels come straight from the plane, the rest through the image's own reads, which handle the
// edges and colour. Either way a pixel reads the same value.
#include "core/ImaBW.h"
#include "core/ImaColor.h"

#include <algorithm>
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

// Asks the caches for the box's pixels ahead of its reads. The rows of a box in a wide plane lie a
// plane row apart, too far for the processor to fetch them ahead by itself, so each row read from
// memory would wait for it.
inline void PrefetchStarBox(const TQImage& image, int64_t left, int64_t bottom, int64_t right, int64_t top) {
    const int64_t x0 = std::max<int64_t>(left, 0), x1 = std::min<int64_t>(right, image.GetWidth() - 1);
    const int64_t y0 = std::max<int64_t>(bottom, 0), y1 = std::min<int64_t>(top, image.GetHeight() - 1);
    if (x0 > x1 || y0 > y1) return;
    constexpr uintptr_t kLine = 64;
    for (int p = 1; p <= image.PlaneCount(); ++p) {
        const TBWImage& plane = *image.Plane(p);
        for (int64_t y = y0; y <= y1; ++y) {
            const auto first = reinterpret_cast<uintptr_t>(plane.PixelAddr(static_cast<int>(x0), static_cast<int>(y)));
            const auto last = reinterpret_cast<uintptr_t>(plane.PixelAddr(static_cast<int>(x1), static_cast<int>(y)));
            for (uintptr_t a = first & ~(kLine - 1); a <= last; a += kLine) __builtin_prefetch(reinterpret_cast<const void*>(a));
        }
    }
}
