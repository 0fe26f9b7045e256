#pragma once
// What the plug-in asks of the person at the screen and of the system: message boxes, beeps and
// system sounds. One object answers them all; tests install their own and read the texts.
#include <string>

class TDeskServices {
public:
    virtual ~TDeskServices() = default;
    // Flags and answers are core's MB_ and ID values.
    virtual int MessageBox(const std::string& caption, const std::string& text, int flags) = 0;
    virtual void Beep() = 0;
    // "SystemQuestion", "SystemAsterisk", ...; does not wait for the sound to end.
    virtual void PlaySystemSound(const std::string& name) = 0;
};

// The installed object, by default the one over Qt (boxes owned by the host window).
TDeskServices& DeskServices();
// Null restores the default; returns the previous one (null for the default).
TDeskServices* SetDeskServices(TDeskServices* services);

// Core's user-interface hooks of the plug-in's own copy of core: boxes through the service
// object, the busy cursor and the application's clipboard.
void InstallDeskHooks();
