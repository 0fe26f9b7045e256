#pragma once
// The device side of one of the program's own camera driver libraries: what the library's
// entries (DriverEntries.cpp) need of a camera reached over a network standard. Each library
// provides its own link through CameraLinkOf; all calls come under the entries' lock.
#include <cstdint>
#include <string>
#include <vector>

struct TCameraFrame {
    int Width = 0, Height = 0;
    std::vector<uint16_t> Pixels; // rows top first
    std::string DateObs;          // when the device tells it
};

struct TCameraExposure {
    int X = 0, Y = 0, Width = 0, Height = 0; // unbinned pixels of the chip
    int Bin = 1;
    double Seconds = 0;
    bool Light = true;
};

enum class TCameraPoll { Exposing, Ready, Failed };

class TCameraLink {
public:
    virtual ~TCameraLink() = default;
    // The set-up: shows the device chooser unless silent (a remembered device is then taken as
    // it is) and opens the device. False and the reason when none is chosen or it does not open.
    virtual bool Setup(bool silent, std::string& error) = 0;
    // Opens the chosen device again after it dropped.
    virtual bool Reopen(std::string& error) = 0;
    // The line and the device are up.
    virtual bool IsOpen() = 0;
    virtual void Close() = 0;
    virtual std::string Name() = 0;
    virtual bool Chip(int& width, int& height, int& maxBin) = 0;
    virtual bool Start(const TCameraExposure& exposure, std::string& error) = 0;
    // A frame that came since the start (Ready, with the frame), none yet, or a failed exposure.
    virtual TCameraPoll Poll(TCameraFrame& frame, std::string& error) = 0;
    virtual void Abort() = 0;
    virtual bool Temperature(double& celsius) = 0;
    virtual bool Cooler(double celsius) = 0;
    // Guide pulses of the camera's own guide port: 0 north, 1 south, 2 east, 3 west.
    virtual bool CanGuide() = 0;
    virtual bool Guide(int direction, int ms) = 0;
    // The sensor's pixel size in microns, when the device tells it.
    virtual bool PixelSize(double& /*x*/, double& /*y*/) { return false; }
};

// The library's link of the role: 0 imaging, 1 guide.
TCameraLink& CameraLinkOf(int role);
// The driver's name for its texts ("INDI", "Alpaca").
const char* CameraLinkKind();
