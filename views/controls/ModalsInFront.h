#pragma once
// Modal dialogs and message boxes in front of the windows that stay on top (star atlas, camera
// panel, guide window): a modal window shown while such a window is visible stays on top itself
// for as long as it is shown, so it never opens hidden behind them with the program blocked. It is
// owned (transient) by the window that was active when it was asked for, raised once shown, and
// raised again over a window shown while it is up.
class QWidget;

// Watches the windows of the application. The program and the plug-in both call it; only the
// first call installs the watch.
void InstallModalsInFront();
// Removes the watch when this library installed it (the plug-in before it is unloaded).
void RemoveModalsInFront();
// A visible top-level window other than that one stays on top.
bool StayOnTopWindowShown(const QWidget* except);
// Raises the window, and then the modal window that is up, if any, so that it stays in front.
void RaiseBelowModal(QWidget& window);
