#pragma once
// The factory of image windows that documents ask for (CreateView). The app installs it at start
// with the MDI area of its main window; without an area (or with none yet) the window stands alone.
#include <functional>

class QMdiArea;

void InstallImageWindowFactory(std::function<QMdiArea*()> area);
// Removes the factory again (none is registered afterwards).
void RemoveImageWindowFactory();
