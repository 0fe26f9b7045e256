#pragma once
// What the astrometry and photometry dialogs share: their numeric edits, the colours of the
// converter edits, and the star window's refresh.
#include <QString>

#include <string>

class QWidget;
class TNumEdit;
class TVelmoDocument;

TNumEdit* NewReductionEdit(QWidget* parent, const char* name, double minValue, double maxValue, double step,
                           double value);
// The window colour when on, the button-face colour when off.
void SetEditColour(QWidget& edit, bool window);
bool HasWindowColour(const QWidget& edit);
// The star window's grid, when the document has one open.
void RefreshStarWindow(TVelmoDocument& document);
// "Total stars :   n" and "Reference stars :   n".
QString StarCountText(const char* what, int count);
// Keeps a dialog made on first use until the application object goes.
void DeleteAtExit(QWidget* form);
