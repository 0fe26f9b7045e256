#pragma once
// The program's settings written soon after they change, so that a crash loses at most the last
// few seconds: the options file, the form-state file and the registry record.
//   The form-state store tells of its changes itself. The options are a plain record of public
// values that some seventy files read and set directly (and hand to dialogs by reference), so
// they cannot tell of a change cheaply: what changes them is the user, and their writer is marked
// by the user's input anywhere in the program (a key or mouse button let go, a wheel turned, a
// drop, a window closed). The registry record (window bounds, tool-bar layout) is marked when
// the main window, a tool bar or a dock moves, changes its size or shows or hides.
#include "views/controls/SettingsWriter.h"

#include <QObject>

#include <functional>
#include <memory>
#include <string>

class QMainWindow;

class TProgramSettingsWriters : public QObject {
public:
    struct TRecord {
        TSettingsWriter::TText text;
        TSettingsWriter::TWrite write;
    };
    // Begins to watch the program's input and the window with its tool bars and docks.
    TProgramSettingsWriters(QMainWindow& window, TRecord options, TRecord formState, TRecord registry);
    ~TProgramSettingsWriters() override;

    TSettingsWriter& Options() { return *options_; }
    TSettingsWriter& FormState() { return *formState_; }
    TSettingsWriter& Registry() { return *registry_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QMainWindow& window_;
    std::unique_ptr<TSettingsWriter> options_, formState_, registry_;
};
