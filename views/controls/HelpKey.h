#pragma once
// F1 opens the help page of the window that has the focus: every window and dialog with a page
// carries its help context, and the key, pressed anywhere inside it, opens that context. Windows
// without one leave the key to the program (the main window's "Help topics").
#include <functional>

class QWidget;

void SetHelpContext(QWidget& window, int context);
// The context of the widget or of the nearest widget around it, up to its window, that carries
// one; 0 for none.
int HelpContextOf(const QWidget* widget);

// Watches the keys of the application; open gets the context of the focused window. The program
// calls it once; a second call only replaces open.
void InstallHelpKey(std::function<void(int context)> open);
void RemoveHelpKey();
