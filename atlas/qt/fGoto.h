#pragma once
// "Find": a typed object (the Moon, a bright star, a minor planet or comet, coordinates, a
// deep-sky name) resolved to RA and Dec for a date, with an on-screen keyboard, a calendar and
// the four remembered finds.
#include "atlas/uGotoRules.h"

#include <QDialog>

#include <array>
#include <string>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class TDateTimeEdits;

class TFormGoto : public QDialog {
    Q_OBJECT
public:
    explicit TFormGoto(QWidget* parent = nullptr);

    void ResolveObject();
    double GetJulianDate() const;
    double FoundRA() const { return found_.RA; }
    double FoundDec() const { return found_.Dec; }
    // The index of the found minor planet in the table, -1 when none.
    int FoundMinorPlanet() const { return found_.MinorPlanet; }
    // This showing of the dialog loaded the element files.
    bool LoadedFiles() const { return loadedFiles_; }

    TDateTimeEdits& Edits() const { return *edits_; }
    QComboBox* CBFind() const { return find_; }
    QLabel* Label(const char* name) const;
    QPushButton* Button(const char* name) const;
    QGroupBox* GBCalendar() const { return calendarGroup_; }
    // A key of the on-screen keyboard, by its caption ("" the space bar, "<" the back key).
    void KeyboardClick(const QString& caption, bool signKey);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildKeyboard(QWidget* parent);
    void UpdateImageButtons();
    void OpenOrbitFiles();
    void Confirm();
    void ShowCalendar();
    void RecomputeMinorPlanets();

    TDateTimeEdits* edits_;
    QComboBox* find_;
    QLabel* findLabel_;
    QGroupBox* resultGroup_;
    QGroupBox* calendarGroup_;
    TResolvedObject found_;
    bool loadedFiles_ = false;
};

// Posts the strokes of a key name to the focus widget: an optional "CTRL+", "CONTROL+" or "ALT+",
// then a named key or one character "0".."Z" (the modifier first, then press and release). False,
// and nothing sent, for an unknown name.
bool SendKeyName(const std::string& name);

// The dialog, created on first use and kept; none before.
TFormGoto* FindDialog();
// Shown modally; a jd other than 0 sets the edits (and the UTC offset). The modal result, OK 1.
int ShowFindDialog(QWidget* owner, double utcOffset, double jd);
