#pragma once
// The rules of the observatory world map: the equirectangular 1200 x 600 map's window pixels to
// positions and positions to raster pixels (rows from the bottom), the position text, and the
// marker and frame drawn into the raster.
#include <string>

class TImg32;

inline constexpr int kWorldMapWidth = 1200;
inline constexpr int kWorldMapHeight = 600;
inline constexpr char kWorldMapFile[] = "WorldMap.ubp";

// Into -180 < longitude < 180.
double WrapLongitude(double longitude);
// The position under window column x and window row y (row 0 at the top).
void WorldMapPositionAt(int x, int y, double& longitude, double& latitude);
// The raster pixel of a position.
void WorldMapPixelOf(double longitude, double latitude, int& px, int& py);
// "+12.3  -45.6": one decimal, "+" in front of a value above 0, longitude first.
std::string FormatPosition(double longitude, double latitude);

inline constexpr uint32_t kMarkerOutline = 0xFF0000;
inline constexpr uint32_t kMarkerInside = 0xFF8000;
inline constexpr uint32_t kFrameOuter = 0x6060C0;
inline constexpr uint32_t kFrameInner = 0x404080;
// Four bars around (px, py) with a 7 x 7 empty centre; pixels outside the raster are left out.
void DrawWorldMapMarker(TImg32& raster, int px, int py);
// A one-pixel rectangle along the raster's edge and another one inside it.
void DrawWorldMapFrame(TImg32& raster);
