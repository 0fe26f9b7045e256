#pragma once
// What the script language needs of the window that runs it. The panel installs the real one;
// tests answer it.
#include <cstdint>
#include <string>

class TScriptHost {
public:
    virtual ~TScriptHost() = default;
    // The INPUT dialog: false when it was cancelled.
    virtual bool InputText(const std::string& caption, const std::string& prompt, std::string& text) = 0;
    // A modal warning box with an OK button; returns when it is closed.
    virtual void Message(const std::string& caption, const std::string& text) = 0;
    virtual void Beep() = 0;
    // Starts playing a wave file without waiting; false when the file cannot be played.
    virtual bool PlaySound(const std::string& path) = 0;
    // Milliseconds since the system started.
    virtual uint32_t TickCount() = 0;
};

// Cancels every INPUT, writes messages to stderr, plays nothing and counts core's clock.
TScriptHost& HeadlessScriptHost();
