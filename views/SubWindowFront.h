#pragma once
// Activation of the program's child windows, inside the MDI area or floating on their own.
class QMdiSubWindow;

bool IsActiveSubWindow(const QMdiSubWindow& window);
// Restores a minimised window and activates it.
void BringSubWindowToFront(QMdiSubWindow& window);
