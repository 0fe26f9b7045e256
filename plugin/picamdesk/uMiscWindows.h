#pragma once
// Placement of the plug-in's windows.
class QWidget;

// Centres the form on the window's rectangle; without a window nothing moves.
void CenterFormOnWindow(QWidget& form, const QWidget* window);
