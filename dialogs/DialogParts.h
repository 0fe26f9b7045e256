#pragma once
// What the dialogs share: their numeric edits, the colours of edits, the star window's refresh
// and the dialogs made on first use and kept for the run.
#include <QString>

#include <string>

class QDialog;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QWidget;
class TNumEdit;
class TVelmoDocument;

TNumEdit* NewNumberEdit(QWidget* parent, const char* name, double minValue, double maxValue, double step,
                           double value);
// The edit at least as wide as shows that text whole (a numeric edit's spin button beside it).
void FitEditToText(QLineEdit& edit, const QString& widest);
// A button that shows later keeps its room meanwhile, so the buttons beside it do not move.
void KeepPlaceWhenHidden(QWidget& widget);
// OK, Cancel and Help at the right of a row: Cancel rejects, Help opens the topic; what OK does
// is the caller's.
QHBoxLayout* NewButtonRow(QDialog& dialog, int helpTopic, QPushButton*& ok);
// The window colour when on, the button-face colour when off.
void SetEditColour(QWidget& edit, bool window);
bool HasWindowColour(const QWidget& edit);
// Greyed: the button-face colour and a grey font; else the window colour and the window-text font.
void SetFieldGreyed(QWidget& field, bool greyed);
bool IsFieldGreyed(const QWidget& field);
// The star window's grid, when the document has one open.
void RefreshStarWindow(TVelmoDocument& document);
// "Total stars :   n" and "Reference stars :   n".
QString StarCountText(const char* what, int count);
// Keeps a dialog made on first use until the application object goes.
void DeleteAtExit(QWidget* form);
template <class TForm> TForm& KeptForm() {
    static TForm* form = nullptr;
    if (form == nullptr) {
        form = new TForm;
        DeleteAtExit(form);
    }
    return *form;
}
