#include "dialogs/measure/fPhotom.h"

#include "core/LibLang.h"
#include "core/LibUiHooks.h"
#include "dialogs/DialogParts.h"
#include "dialogs/measure/ReductionRules.h"
#include "dialogs/measure/SolutionFile.h"
#include "views/VelmoDocument.h"
#include "views/controls/BiSpin.h"
#include "views/controls/FCLang.h"
#include "views/controls/HelpKey.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <numbers>
#include <vector>

namespace {
constexpr const char* kTitle = "Velmorix photometric file";
constexpr const char* kOpenFilter = "Photometric polynomials  *.ppo|*.ppo|All files  *.*|*.*";
constexpr const char* kSaveFilter = "Photometric polynomials  *.ppo|*.ppo|All files   *.*|*.*";
constexpr int kPhotomHelpTopic = 422;
} // namespace

double& InstrumentalZeroPoint() {
    static double zeroPoint = 24;
    return zeroPoint;
}

TFormPhotom::TFormPhotom(QWidget* parent)
    : QDialog(parent), gbSta_(new QGroupBox(this)), label1_(new QLabel(gbSta_)), label2_(new QLabel(gbSta_)),
      memoOC_(new QPlainTextEdit(gbSta_)), edOC_(NewNumberEdit(gbSta_, "EdOC", 0, 1000, 0.05, 1.25)),
      edval_(NewNumberEdit(this, "edval", 1, 1e20, 1, 1)), edmag_(NewNumberEdit(this, "edmag", -30, 30, 0.1, 1)),
      edPoly0_(NewNumberEdit(this, "EdPoly0", -1e20, 1e20, 0.1, 0)),
      edPoly1_(NewNumberEdit(this, "EdPoly1", -1e20, 1e20, 0.1, 0)), butOk_(new QPushButton("OK", this)),
      butCancel_(new QPushButton("Cancel", this)) {
    setObjectName("FormPhotom");
    setWindowTitle("Photometry");
    gbSta_->setObjectName("GbSta");
    label1_->setObjectName("Label1");
    label2_->setObjectName("Label2");
    memoOC_->setObjectName("MemoOC");
    memoOC_->setReadOnly(true);
    edPoly0_->SetPrecision(9);
    edPoly1_->SetPrecision(9);
    butOk_->setObjectName("ButOk");
    butCancel_->setObjectName("ButCancel");

    auto* stars = new QVBoxLayout(gbSta_);
    stars->addWidget(label1_);
    stars->addWidget(label2_);
    stars->addWidget(new QLabel("O-C", gbSta_));
    stars->addWidget(memoOC_);
    auto* limit = new QFormLayout;
    limit->addRow("Max :", edOC_);
    stars->addLayout(limit);
    auto* converter = new QGroupBox("ADU <-> Mag ", this);
    auto* converterForm = new QFormLayout(converter);
    converterForm->addRow("ADU =", edval_);
    converterForm->addRow("Mag =", edmag_);
    auto* polynomial = new QGroupBox("Polynomial", this);
    auto* polynomialForm = new QFormLayout(polynomial);
    polynomialForm->addRow(new QLabel("Mag = k1 + k2 log (ADU)", polynomial));
    polynomialForm->addRow("k1 =", edPoly0_);
    polynomialForm->addRow("k2 =", edPoly1_);
    auto* tools = new QHBoxLayout;
    const char* toolNames[][2] = {{"ButOpen", "Open"}, {"ButSave", "Save"}, {"ButInstMag", "Instrumental magnitude"}};
    QPushButton* toolButtons[3];
    for (int i = 0; i < 3; ++i) {
        toolButtons[i] = new QPushButton(toolNames[i][1], this);
        toolButtons[i]->setObjectName(toolNames[i][0]);
        toolButtons[i]->setToolTip(toolNames[i][1]);
        tools->addWidget(toolButtons[i]);
    }
    polynomialForm->addRow(tools);
    auto* buttons = new QHBoxLayout;
    auto* butHe = new QPushButton("Help", this);
    butHe->setObjectName("ButHe");
    buttons->addStretch();
    buttons->addWidget(butOk_);
    buttons->addWidget(butCancel_);
    buttons->addWidget(butHe);
    auto* right = new QVBoxLayout;
    right->addWidget(converter);
    right->addWidget(polynomial);
    auto* columns = new QHBoxLayout;
    columns->addWidget(gbSta_);
    columns->addLayout(right);
    auto* all = new QVBoxLayout(this);
    all->addLayout(columns);
    all->addLayout(buttons);

    connect(edOC_, &QLineEdit::textChanged, this, [this] {
        if (ready_ && edOC_->hasFocus()) Reduce();
    });
    connect(edval_, &QLineEdit::textChanged, this, [this] { ConvertFluxToMagnitude(false); });
    connect(edmag_, &QLineEdit::textChanged, this, [this] { ConvertMagnitudeToFlux(false); });
    connect(edPoly0_, &QLineEdit::textChanged, this, [this] { PolynomialChanged(0); });
    connect(edPoly1_, &QLineEdit::textChanged, this, [this] { PolynomialChanged(1); });
    connect(toolButtons[0], &QPushButton::clicked, this, &TFormPhotom::butopClick);
    connect(toolButtons[1], &QPushButton::clicked, this, &TFormPhotom::butsaClick);
    connect(toolButtons[2], &QPushButton::clicked, this, &TFormPhotom::ButInstMagClick);
    connect(butOk_, &QPushButton::clicked, this, &TFormPhotom::ButOkClick);
    connect(butCancel_, &QPushButton::clicked, this, &TFormPhotom::ButCancelClick);
    connect(butHe, &QPushButton::clicked, this, [] { ShowHelpContext(kPhotomHelpTopic); });
    SetHelpContext(*this, kPhotomHelpTopic);
    TFCLang(this).Translate();
}

int TFormPhotom::ReferenceCount() const { return document_ == nullptr ? 0 : document_->Stars().CountPhotometric(); }

void TFormPhotom::LoadDocument(TVelmoDocument& document) {
    ready_ = false;
    document_ = &document;
    document.Stars().CopyTo(backup_);
    instrumental_ = false;
    photometryAtLoad_ = document.HasPhotometry();
    calibrationAtLoad_[0] = document.Image().PhotoPoly[0];
    calibrationAtLoad_[1] = document.Image().PhotoPoly[1];
    gbSta_->setTitle(QString::fromStdString(document.NumberedName()));
    label1_->setText(StarCountText("Total stars", document.Stars().Count()));
    label2_->setText(StarCountText("Reference stars", ReferenceCount()));
    ApplyEnableRule();
    SetPolynomialWritable(document.HasPhotometry());
    if (!document.HasPhotometry()) {
        edPoly0_->SetValue(0);
        edPoly1_->SetValue(0);
    }
    memoOC_->clear();
    edval_->SetValue(1);
    edmag_->SetValue(1);
    ready_ = true;
    ShowCalibration();
    Reduce();
}

void TFormPhotom::ShowCalibration() {
    if (!ready_ || document_ == nullptr || !document_->HasPhotometry()) return;
    ready_ = false;
    edPoly0_->SetValue(document_->Image().PhotoPoly[0]);
    edPoly1_->SetValue(document_->Image().PhotoPoly[1] * std::numbers::ln10);
    ready_ = true;
}

void TFormPhotom::SetPolynomialWritable(bool writable) {
    for (TNumEdit* edit : {edPoly0_, edPoly1_}) {
        edit->setReadOnly(!writable);
        SetEditColour(*edit, writable);
    }
}

void TFormPhotom::Reduce() {
    if (document_ == nullptr || backup_.CountPhotometric() < 2) return;
    TVelmoDocument& document = *document_;
    edPoly0_->SetValue(0);
    edPoly1_->SetValue(0);
    SetPolynomialWritable(false);
    memoOC_->clear();
    if (!ReducePhotometry(document.Stars(), backup_, document.Image(), edOC_->GetValue())) {
        ShowMessageBox("Velmorix", TranslateString("Error: no solutions"), MB_OK);
        return;
    }
    label2_->setText(StarCountText("Reference stars", ReferenceCount()));
    RefreshCalibration();
    SetPolynomialWritable(true);
    FillMemoOC();
}

void TFormPhotom::UpdateStarMagnitudes() {
    if (document_ != nullptr) ::UpdateStarMagnitudes(document_->Stars(), document_->Image());
}

void TFormPhotom::RefreshCalibration() {
    if (document_ == nullptr) return;
    ApplyEnableRule();
    butOk_->setEnabled(true);
    ShowCalibration();
    document_->RedrawView();
    RefreshStarWindow(*document_);
    if (edval_->GetValue() == 1 && edmag_->GetValue() == 1) edval_->SetValue(1000);
    ConvertFluxToMagnitude(true);
}

void TFormPhotom::ApplyEnableRule() {
    edOC_->setEnabled(ReferenceCount() >= 2);
    butOk_->setEnabled(edOC_->isEnabled());
    const bool calibrated = document_ != nullptr && document_->HasPhotometry();
    SetEditColour(*edval_, calibrated);
    SetEditColour(*edmag_, calibrated);
}

void TFormPhotom::FillMemoOC() {
    std::vector<double> residuals;
    const TStarList& stars = document_->Stars();
    for (int i = 0; i < stars.Count(); ++i)
        if (stars[i].FlagP) residuals.push_back(stars[i].EMag);
    memoOC_->setPlainText(QString::fromStdString(ResidualLines(std::move(residuals))));
}

void TFormPhotom::ConvertFluxToMagnitude(bool forced) {
    if (!ready_ || document_ == nullptr || !document_->HasPhotometry()) return;
    if ((!forced && !edval_->hasFocus()) || edval_->text().isEmpty()) return;
    edmag_->SetValue(document_->Image().FluxToMagnitude(edval_->GetValue()));
}

void TFormPhotom::ConvertMagnitudeToFlux(bool forced) {
    if (!ready_ || document_ == nullptr || !document_->HasPhotometry()) return;
    if ((!forced && !edmag_->hasFocus()) || edmag_->text().isEmpty()) return;
    edval_->SetValue(document_->Image().MagnitudeToFlux(edmag_->GetValue()));
}

void TFormPhotom::PolynomialChanged(int which) {
    TNumEdit* edit = which == 0 ? edPoly0_ : edPoly1_;
    if (!ready_ || !edit->hasFocus() || edit->isReadOnly() || !isVisible()) return;
    if (document_ == nullptr || !document_->HasPhotometry()) return;
    double& coefficient = document_->Image().PhotoPoly[which];
    coefficient = which == 0 ? edit->GetValue() : edit->GetValue() / std::numbers::ln10;
    ready_ = false;
    UpdateStarMagnitudes();
    RefreshCalibration();
    ready_ = true;
    ConvertFluxToMagnitude(true);
}

void TFormPhotom::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (document_ == nullptr || ReferenceCount() >= 2) return;
    butCancel_->setFocus();
    if (document_->HasPhotometry() && edval_->GetValue() == 1 && edmag_->GetValue() == 1) {
        edval_->SetValue(1000);
        ConvertFluxToMagnitude(true);
    }
}

void TFormPhotom::ButInstMagClick() {
    if (document_ == nullptr) return;
    TQImage& image = document_->Image();
    image.PhotoValid = true;
    image.PhotoPoly[0] = InstrumentalZeroPoint();
    image.PhotoPoly[1] = -2.5 / std::numbers::ln10;
    document_->SetPhotometryAllowed(true);
    UpdateStarMagnitudes();
    RefreshCalibration();
    SetPolynomialWritable(true);
    instrumental_ = true;
}

void TFormPhotom::butopClick() {
    TFileDialogs* files = DocumentServices().Files;
    std::string fileName;
    if (document_ == nullptr || files == nullptr || !files->ExecuteOpen("ppo", kOpenFilter, "", fileName)) return;
    double calibration[2] = {};
    if (ReadSolutionFile(fileName, calibration)) {
        TQImage& image = document_->Image();
        image.PhotoValid = true;
        image.PhotoPoly[0] = calibration[0];
        image.PhotoPoly[1] = calibration[1];
        document_->SetPhotometryAllowed(true);
        UpdateStarMagnitudes();
        RefreshCalibration();
    } else {
        ShowErrorMessage(TranslateString("Error"), TranslateString("Incompatible file format") + "\r" + fileName);
    }
    SetPolynomialWritable(true);
}

void TFormPhotom::butsaClick() {
    TFileDialogs* files = DocumentServices().Files;
    std::string fileName;
    if (document_ == nullptr || files == nullptr || !files->ExecuteSave("", "ppo", "", kSaveFilter, fileName)) return;
    if (!WriteSolutionFile(fileName, kTitle, document_->Image().PhotoPoly)) ShowWriteError();
}

void TFormPhotom::ButOkClick() {
    if (document_ != nullptr) document_->SetModified(true);
    accept();
}

void TFormPhotom::ButCancelClick() {
    if (document_ != nullptr) {
        // The numbers go back with the flag, as in the astrometry dialog.
        backup_.CopyTo(document_->Stars());
        TQImage& image = document_->Image();
        image.PhotoValid = photometryAtLoad_;
        image.PhotoPoly[0] = calibrationAtLoad_[0];
        image.PhotoPoly[1] = calibrationAtLoad_[1];
        document_->RedrawView();
    }
    reject();
}

void TFormPhotom::done(int result) {
    ready_ = false;
    if (instrumental_) InstrumentalZeroPoint() = edPoly0_->GetValue();
    QDialog::done(result);
}

TFormPhotom& FormPhotom() { return KeptForm<TFormPhotom>(); }

int ShowPhotometry(TVelmoDocument& document) {
    TFormPhotom& form = FormPhotom();
    form.LoadDocument(document);
    return form.exec();
}
