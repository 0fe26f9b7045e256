#pragma once
// What the plug-in asks of the person at the screen and of the system: message boxes, beeps and
// sounds, automation objects (the speech voice), input and file dialogs, the clock and waits.
// One object answers them all; tests install their own and read what was asked.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TAutomationObject;

class TDeskServices {
public:
    virtual ~TDeskServices() = default;
    // Flags and answers are core's MB_ and ID values.
    virtual int MessageBox(const std::string& caption, const std::string& text, int flags) = 0;
    virtual void Beep() = 0;
    // "SystemQuestion", "SystemAsterisk", ...; does not wait for the sound to end.
    virtual void PlaySystemSound(const std::string& name) = 0;
    // Starts a wave file; false when it cannot be played.
    virtual bool PlayWaveFile(const std::string& fileName) = 0;
    // Null when the program id is unknown or its object cannot be made.
    virtual std::unique_ptr<TAutomationObject> CreateObject(const std::string& programId) = 0;
    // True when confirmed; value holds the proposal and then the answer.
    virtual bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) = 0;
    // Filters are "Text|mask|Text|mask"; true with a chosen file.
    virtual bool OpenFileDialog(const std::string& title, const std::string& filter, const std::string& folder,
                                std::string& fileName) = 0;
    virtual bool SaveFileDialog(const std::string& title, const std::string& filter, const std::string& folder,
                                std::string& fileName) = 0;
    // Milliseconds of a monotonic clock, wrapping as a 32-bit count.
    virtual uint32_t TickCount() = 0;
    // The date-time in days, UTC.
    virtual double NowUTC() = 0;
    // The calling thread waits; events wait too.
    virtual void Sleep(int ms) = 0;
    // Runs the events that are waiting.
    virtual void ProcessMessages() = 0;
    // Starts the program with the arguments, without a shell and without waiting; false when it
    // cannot be started.
    virtual bool StartProgram(const std::string& program, const std::vector<std::string>& arguments) = 0;
    // Powers the computer off at once, asking no application; false when the system refuses.
    virtual bool PowerOff() = 0;
};

// The installed object, by default the one over Qt (boxes owned by the host window).
TDeskServices& DeskServices();
// Null restores the default; returns the previous one (null for the default).
TDeskServices* SetDeskServices(TDeskServices* services);

// Core's user-interface hooks of the plug-in's own copy of core: boxes through the service
// object, the busy cursor and the application's clipboard; modal windows in front of the
// windows that stay on top, unless the host watches that already.
// Its automation layer gains the network device classes and their chooser.
void InstallDeskHooks();
