#pragma once
// The Qt handlers of core's user-interface hooks that the program and the plug-in share: message
// boxes, the busy cursor and the clipboard. Each needs the application object.
#include "core/LibUiHooks.h"

class QWidget;

// A box owned by the window (null: none), application-modal and on top, with the icon and buttons of the flags.
int QtMessageBox(QWidget* owner, const std::string& caption, const std::string& text, int flags);
// The screen cursor is one setting, as on the platform the callers were written for: setting
// the hourglass twice needs one reset.
TCursorHandler QtCursorHandler();
TClipboardHandler QtClipboardHandler();
