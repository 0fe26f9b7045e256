#pragma once
// The texts the image window writes into the main window's status bar: the image's size, memory
// and field while the mouse is elsewhere, and the pixel, star and sky position under the mouse.
// The builders are plain functions of the image so that they are tested without a main window.
#include <cstdint>
#include <string>

class TQImage;
class TVelmoDocument;
struct TStarItem;

// (width x height x (12 for colour, else 4) + 700001) div 1000000, in 64 bits.
int64_t StatusRamMegabytes(int64_t width, int64_t height, bool colour);
// Size and memory, then, when the field is given, its width and height in arc minutes.
std::string StatsRightText(const TQImage& image, bool withField);
// The star's photometry and shape when there is a star, then the pixel and its value.
std::string PixelRightText(const TQImage& image, int x, int y, const TStarItem* star, bool photometryEnabled);
// The sky position of the pixel or of the star, or the star's centroid; empty without star and
// without astrometry.
std::string PixelLeftText(const TQImage& image, int x, int y, const TStarItem* star, bool astrometryEnabled);

// Left label: the selection; right label: size, memory and field.
void WriteStatsInMainPanel(const TVelmoDocument& document);
// The texts of the pixel (x, y); with starFlag the measured star within 3 pixels is described.
// While a gesture runs no star is looked for and the left label is left alone.
void WriteXYToPanels(const TVelmoDocument& document, int x, int y, bool starFlag, bool gestureRunning);
