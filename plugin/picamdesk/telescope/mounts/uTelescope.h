#pragma once
// The base of every mount, guide port and adaptive-optics unit of the telescope window.
// Durations in milliseconds; RA in hours; Dec, azimuth and altitude in degrees.
//
// Move contract: a duration >= 0 starts the motion, sleeps that long and stops it; a negative
// one starts it and returns, and StopAll ends it.
#include "plugin/picamdesk/ports/uSerialPort.h"

#include <string>

enum class TMoveDirection { West, East, North, South, NorthEast, SouthEast, NorthWest, SouthWest };

// The single directions a move is made of.
constexpr bool MovesWest(TMoveDirection d) {
    return d == TMoveDirection::West || d == TMoveDirection::NorthWest || d == TMoveDirection::SouthWest;
}
constexpr bool MovesEast(TMoveDirection d) {
    return d == TMoveDirection::East || d == TMoveDirection::NorthEast || d == TMoveDirection::SouthEast;
}
constexpr bool MovesNorth(TMoveDirection d) {
    return d == TMoveDirection::North || d == TMoveDirection::NorthEast || d == TMoveDirection::NorthWest;
}
constexpr bool MovesSouth(TMoveDirection d) {
    return d == TMoveDirection::South || d == TMoveDirection::SouthEast || d == TMoveDirection::SouthWest;
}

// The kinds asked of Supports.
enum : int { kCanGoto = 0, kCanReadPosition = 2, kCanChooseRate = 3, kCanSync = 4, kAdaptiveOptics = 5 };
// The rates of SetRate.
enum : int { kGuideRate = 1, kCentreRate = 2, kFindRate = 3, kSlewRate = 4 };
// The equator and equinox a mount declares for the coordinates it takes and gives.
enum class TMountEpoch { Undeclared, OfDate, J2000, J2050, B1950 };
// The codes of FocuserCommand.
enum : int { kFocusIn = 16, kFocusOut = 17, kFocusStop = 18, kFocusFast = 19, kFocusSlow = 20 };

class TTelescope {
public:
    // The chosen port entry + 1: 1..16 serial, 17..19 parallel.
    int PortNumber = 0;
    TSerialPort Port;

    virtual ~TTelescope() = default;

    virtual bool Connect(int portNumber, bool showErrors, bool star2000) = 0;
    virtual void Disconnect() = 0;
    virtual void Move(TMoveDirection direction, int ms) = 0;
    void MoveWest(int ms) { Move(TMoveDirection::West, ms); }
    void MoveEast(int ms) { Move(TMoveDirection::East, ms); }
    void MoveNorth(int ms) { Move(TMoveDirection::North, ms); }
    void MoveSouth(int ms) { Move(TMoveDirection::South, ms); }
    void MoveNorthEast(int ms) { Move(TMoveDirection::NorthEast, ms); }
    void MoveSouthEast(int ms) { Move(TMoveDirection::SouthEast, ms); }
    void MoveNorthWest(int ms) { Move(TMoveDirection::NorthWest, ms); }
    void MoveSouthWest(int ms) { Move(TMoveDirection::SouthWest, ms); }
    virtual void StopAll() = 0;
    virtual void SetRate(int) {}
    virtual bool Supports(int) { return false; }
    virtual bool GetRaDec(double& raHours, double& dec);
    virtual bool GetAltAz(double& azimuth, double& altitude);
    virtual bool GotoRaDec(double, double) { return false; }
    virtual bool GotoAltAz(double, double) { return false; }
    virtual bool IsSlewing() { return false; }
    // On the current goto target.
    virtual void Sync() {}
    virtual void SyncTo(double, double) {}
    virtual void AbortSlew() {}
    virtual void FocuserCommand(int) {}
    virtual void SetOption(int, int, bool) {}
    virtual bool AoCenter(bool) { return true; }
    // Percent; -1 when unknown.
    virtual void GetAoPosition(int& x, int& y);
    virtual void SendText(const std::string&) {}
    virtual std::string ReceiveText() { return {}; }
    virtual void Park() {}
    virtual void Unpark() {}
    virtual void StopTracking() {}
    virtual void StartTracking() {}
    virtual bool IsTracking() { return true; }
    virtual void SetupDialog() {}
    virtual int SideOfPier() { return -1; }
    virtual TMountEpoch Epoch() { return TMountEpoch::Undeclared; }
    // The device behind the connection is reachable now (a network device may drop and come back).
    virtual bool DeviceUp() { return true; }
    // What the device tells of itself: its name, its focal length in millimetres (0: not told).
    virtual std::string DeviceName() { return {}; }
    virtual double FocalLengthMm() { return 0; }

protected:
    // Opens the port of PortNumber; "Serial port not found or busy" when it cannot be opened.
    bool OpenPort(bool showErrors);
    // Opens at the baud index after storing the port number.
    bool OpenPortAt(int portNumber, uint8_t baudIndex, bool showErrors);
    // The start-up of the Star2000 interface on the open port.
    bool Star2000Init();
    void WriteByte(uint8_t byte);
    // Sleeps positive durations.
    static void Sleep(int ms);
};
