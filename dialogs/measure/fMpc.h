#pragma once
// "MPC": one astrometric observation checked and completed before it becomes an observation
// line of the Minor Planet Center (designation, note code, date and time in UT, RA and Dec,
// optionally the magnitude and its band).
#include "dialogs/measure/AdesSave.h"

#include <QDialog>

#include <optional>

class QCheckBox;
class QLineEdit;
class TNumEdit;
class TVelmoDocument;

class TFormMPC : public QDialog {
    Q_OBJECT
public:
    explicit TFormMPC(QWidget* parent = nullptr);

    // Degrees; both sexagesimal fields follow.
    void SetCoordinates(double ra, double dec);
    // The six date and time edits from a Julian date, half a second up.
    void SetDateTime(double jd);

    TNumEdit* EdYear() const { return year_; }
    TNumEdit* EdMonth() const { return month_; }
    TNumEdit* EdDay() const { return day_; }
    TNumEdit* Ed4() const { return hours_; }
    TNumEdit* Ed5() const { return minutes_; }
    TNumEdit* Ed6() const { return seconds_; }
    QLineEdit* EdName() const { return name_; }
    QLineEdit* EdCode() const { return code_; }
    QLineEdit* EdBand() const { return band_; }
    TNumEdit* EdMag() const { return mag_; }
    QCheckBox* CBMag() const { return useMag_; }
    TNumEdit* EdRa() const { return ra_; }
    QLineEdit* EdRaSex() const { return raSex_; }
    TNumEdit* EdDec() const { return dec_; }
    QLineEdit* EdDecSex() const { return decSex_; }

    // After OK: the report saved in ADES too, in this form, when one of the ADES buttons closed it.
    std::optional<TAdesForm> AdesAfterOk() const { return adesAfterOk_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void RaChanged();
    void DecChanged();
    void ShowMagnitudeState();

    TNumEdit *year_, *month_, *day_, *hours_, *minutes_, *seconds_;
    QLineEdit *name_, *code_, *band_;
    TNumEdit* mag_;
    QCheckBox* useMag_;
    TNumEdit* ra_;
    QLineEdit* raSex_;
    TNumEdit* dec_;
    QLineEdit* decSex_;
    std::optional<TAdesForm> adesAfterOk_;
};

// The image window's MPC report for one star of the document's list (none or an invalid index
// does nothing): the MPC report editor is opened through the main window when it is not open,
// the observation is checked in the MPC dialog and, on OK, its line is appended to the editor.
void MPCReportObservation(QWidget& owner, TVelmoDocument& document, int star);
// The dialog of the command, made on first use; none before.
TFormMPC* MPCDialog();
