#pragma once
// The windows of another program, found by its process id: bringing the help viewer, which the
// program starts, in front of the program's windows that stay on top.
//
// On X11 the window manager is asked to activate the program's top-level window (as a pager
// would, so that no focus-stealing rule holds it back), to keep it above like the windows it
// documents when some of ours stay on top, and the window is restacked above its siblings for a
// server without a manager. A window smaller than half the screen's free area is given room to
// read in its middle. On Wayland no client may raise another's window: nothing happens.
#include <QtGlobal>

// The shown top-level window of that process brought to the front; false when there is none (yet)
// or the display cannot do it.
bool RaiseWindowOfProcess(qint64 pid);
// Keeps trying for a while, since a program just started maps its window only after a moment.
void RaiseWindowOfProcessWhenShown(qint64 pid);
