#pragma once
// Modal dialogs and message boxes in front of the windows that stay on top (star atlas, camera
// panel, guide window): a modal window shown while such a window is visible stays on top itself
// for as long as it is shown, so it never opens hidden behind them with the program blocked.
class QWidget;

// Watches the windows of the application. The program and the plug-in both call it; only the
// first call installs the watch.
void InstallModalsInFront();
// Removes the watch when this library installed it (the plug-in before it is unloaded).
void RemoveModalsInFront();
// A visible top-level window other than that one stays on top.
bool StayOnTopWindowShown(const QWidget* except);
