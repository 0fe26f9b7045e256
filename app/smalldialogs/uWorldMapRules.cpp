/*
 * Converts between map pixels and positions and paints the marker and the frame into a raster.
 * Window rows run down while raster rows run up, so WorldMapPositionAt flips y and WorldMapPixelOf
 * does not. Both pass the longitude through WrapLongitude.
 */
#include "app/smalldialogs/uWorldMapRules.h"

#include "core/Img32.h"
#include "core/LibNumText.h"

#include <cmath>

// The second loop runs last, so -180 and 180 both come out as 180.
double WrapLongitude(double longitude) {
    while (longitude >= 180) longitude -= 360;
    while (longitude <= -180) longitude += 360;
    return longitude;
}

void WorldMapPositionAt(int x, int y, double& longitude, double& latitude) {
    longitude = WrapLongitude(x / double(kWorldMapWidth) * 360 - 180);
    // Row 0 gives 89.7 and row 599 gives -90.
    latitude = (kWorldMapHeight - 1 - y) / double(kWorldMapHeight) * 180 - 90;
}

void WorldMapPixelOf(double longitude, double latitude, int& px, int& py) {
    // Longitude -90 gives column 300, and latitude 45 gives row 450.
    px = static_cast<int>(std::nearbyint((WrapLongitude(longitude) + 180) / 360 * kWorldMapWidth));
    py = static_cast<int>(std::nearbyint((latitude + 90) / 180 * kWorldMapHeight));
}

namespace {
std::string SignedOneDecimal(double value) {
    const std::string text = FormatFixed(value, 1);
    // The test sees the unrounded value, so 0.04 also gets a plus.
    return value > 0 ? "+" + text : text;
}

// A filled bar, drawn pixel by pixel: the outline in red, the inside in orange.
void DrawBar(TImg32& raster, int x1, int y1, int x2, int y2) {
    // Both corners are included and must be ordered, x1 <= x2 and y1 <= y2, or nothing is drawn.
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) {
            const bool edge = x == x1 || x == x2 || y == y1 || y == y2;
            raster.SetPixel(x, y, edge ? kMarkerOutline : kMarkerInside);
        }
}

void DrawOutline(TImg32& raster, int x1, int y1, int x2, int y2, uint32_t colour) {
    for (int x = x1; x <= x2; ++x) {
        raster.SetPixel(x, y1, colour);
        raster.SetPixel(x, y2, colour);
    }
    for (int y = y1; y <= y2; ++y) {
        raster.SetPixel(x1, y, colour);
        raster.SetPixel(x2, y, colour);
    }
}
} // namespace

std::string FormatPosition(double longitude, double latitude) {
    return SignedOneDecimal(longitude) + "  " + SignedOneDecimal(latitude);
}

void DrawWorldMapMarker(TImg32& raster, int px, int py) {
    // Each bar is 3 by 15 pixels, so just its middle line shows the inside colour; the arms reach
    // 18 pixels from the centre.
    DrawBar(raster, px - 1, py + 4, px + 1, py + 18);
    DrawBar(raster, px - 1, py - 18, px + 1, py - 4);
    DrawBar(raster, px + 4, py - 1, px + 18, py + 1);
    DrawBar(raster, px - 18, py - 1, px - 4, py + 1);
}

void DrawWorldMapFrame(TImg32& raster) {
    const int right = raster.Width() - 1, top = raster.Height() - 1;
    DrawOutline(raster, 0, 0, right, top, kFrameOuter);
    DrawOutline(raster, 1, 1, right - 1, top - 1, kFrameInner);
}
