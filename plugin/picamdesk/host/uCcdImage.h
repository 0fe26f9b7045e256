#pragma once
// The camera frame's way to the host: the host's images through the callback, copies between a
// float plane and the 16-bit maps, dark and flat correction, automatic display levels and the
// header of a camera frame. All on the user-interface thread; image references are the host's.
#include <cstdint>
#include <string>

class TDualmap;

// HOST_FIND_IMAGE with the active selector; 0 without an image.
intptr_t ActiveImage();
// The float buffer of a plane (1..3), null unless the host answers a float buffer.
float* ImagePlaneBuffer(intptr_t image, int plane);
// False without the image.
bool ImageSize(intptr_t image, int& width, int& height);
// The first and second plane have different buffers.
bool IsColorImage(intptr_t image);

// Every value clamped to 0..65535 and rounded into the frame (or the stored) buffer; false and
// "Memory buffer kind error" without a float buffer.
bool CopyHostPlaneToMap(TDualmap& map, bool toStored, intptr_t image);
// Every 16-bit value as a float into the plane; the value common to all pixels when the frame is
// uniform, else 0 (also without a float buffer, after the error box).
int CopyMapToHostPlane(const TDualmap& map, bool fromStored, intptr_t image, int plane);

// frame = max(0, frame - stored).
void SubtractDark(TDualmap& map);
void SubtractFrame16(uint16_t* a, const uint16_t* b, int n);
// frame = mean × frame / (flat + 0.001), clamped and rounded; false and "Flat field internal
// error" when the pixel counts differ.
bool FlatField(TDualmap& map, const TDualmap& flat, double mean);
// Levels from up to 4000 evenly spread samples, soft or hard margins.
void AutoDisplayLevels(const TDualmap& map, bool soft, int& low, int& high);

struct TCameraHeader {
    bool colour = false;
    int width = 0, height = 0;
    double seconds = -1;
    double temperature = 99;          // 60 and above: none
    double setTemperature = 99;       // the cooler's set point; 60 and above: none
    double raHours = -1, dec = 0;     // J2000; RA below 0: no mount position
    double pixelX = 0, pixelY = 0;    // microns, 0 for none
    double focalLength = 0;           // millimetres, 0 for none
    double localStart = 0, utStart = 0; // days from 1899-12-30; a local start of 0 writes no dates
    std::string object, filter, comment, binning, instrument, telescope;
};
// The cards joined by CR LF, cut at 2880 characters. Beside the program's own keys it writes
// those other programs group frames by (XBINNING, INSTRUME, CCD-TEMP, SET-TEMP, EQUINOX, ...),
// reals as short numbers (-5.29).
std::string BuildCameraHeader(const TCameraHeader& h);
