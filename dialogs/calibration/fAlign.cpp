#include "dialogs/calibration/fAlign.h"

#include "core/ImaColor.h"
#include "core/LibLang.h"
#include "core/LibUiHooks.h"
#include "dialogs/DialogParts.h"
#include "engine/uFilManHost.h"
#include "views/VelmoDocument.h"
#include "views/controls/BiSpin.h"
#include "views/controls/FCLang.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kAlignHelpContext = 410;

TAlignMarks MarksOf(const TVelmoDocument& document) {
    TAlignMarks marks;
    marks.HasMarks = document.HasMarks();
    if (marks.HasMarks) {
        document.GetMarkPixel(0, marks.Mark1X, marks.Mark1Y);
        document.GetMarkPixel(1, marks.Mark2X, marks.Mark2Y);
    }
    marks.HasRect = document.HasRectSelection();
    if (marks.HasRect) {
        const TRectEx& r = document.SelectionRect();
        marks.Left = r.Left;
        marks.Bottom = r.Bottom;
        marks.Right = r.Right;
        marks.Top = r.Top;
    }
    return marks;
}

TFormAlign& Form() { return KeptForm<TFormAlign>(); }

} // namespace

void InstallAlignDialog() {
    DialogServices().Align = []() -> TAlignDialog* { return &Form(); };
    TFilterDialogs& filters = FilterServices().Dialogs;
    filters.AskAlignment = [](TFilterDocument&, TAlignSettings& settings) {
        TFormAlign& form = Form();
        form.TargetDocument = form.ReferenceDocument = nullptr;
        const bool confirmed = form.exec() == QDialog::Accepted;
        const TAlignRegistration& r = form.Registration();
        settings = {r.Method, double(r.X1), double(r.Y1), double(r.X2), double(r.Y2)};
        return confirmed;
    };
    filters.AlignImages = [](TQImage& image, TQImage& reference, const TAlignSettings& settings) {
        TAlignRegistration& r = Form().Registration();
        r.SetParameters(settings.Method, settings.X1, settings.Y1, settings.X2, settings.Y2);
        Form().ShowSettings();
        if (!r.MatchImages(image, reference)) return false;
        r.ApplyAlignment(image, true, 0, 0, false);
        return true;
    };
}

TFormAlign::TFormAlign(QWidget* parent)
    : QDialog(parent), methods_(new QButtonGroup(this)), pages_(new QStackedWidget(this)),
      automatic_(new QCheckBox("Automatic settings", this)), interpolation_(new QComboBox(this)) {
    setObjectName("FormAlign");
    setWindowTitle("Align");
    auto* methodBox = new QGroupBox("Method", this);
    auto* methodLayout = new QVBoxLayout(methodBox);
    for (int m = 0; m < kAlignMethods; ++m) {
        auto* button = new QRadioButton(QString::fromStdString(AlignMethodItem(m)), methodBox);
        methods_->addButton(button, m);
        methodLayout->addWidget(button);
    }
    methods_->button(0)->setChecked(true);

    // Points and radii, for methods 2 to 6.
    auto* pointBox = new QGroupBox("Options", pages_);
    auto* pointGrid = new QGridLayout(pointBox);
    static constexpr std::array<const char*, 6> kPointNames = {"EdX1", "EdY1", "EdX2", "EdY2", "EdR1", "EdR2"};
    for (int i = 0; i < 4; ++i)
        points_[static_cast<std::size_t>(i)] = NewNumberEdit(pointBox, kPointNames[static_cast<std::size_t>(i)], 0,
                                                             kAlignMaxCoordinate, 1, 0);
    for (int i = 4; i < 6; ++i) points_[static_cast<std::size_t>(i)] = NewNumberEdit(pointBox, kPointNames[static_cast<std::size_t>(i)], 8, 5000, 5, 30);
    for (TNumEdit* edit : points_) edit->SetAlwaysInteger(true);
    for (int p = 0; p < 2; ++p) {
        pointLabels_[static_cast<std::size_t>(p)] = new QLabel(pointBox);
        radiusLabels_[static_cast<std::size_t>(p)] = new QLabel(p == 0 ? "R1" : "R2", pointBox);
        pointGrid->addWidget(pointLabels_[static_cast<std::size_t>(p)], p, 0);
        pointGrid->addWidget(points_[static_cast<std::size_t>(2 * p)], p, 1);
        pointGrid->addWidget(points_[static_cast<std::size_t>(2 * p + 1)], p, 2);
        pointGrid->addWidget(radiusLabels_[static_cast<std::size_t>(p)], p, 3);
        pointGrid->addWidget(points_[static_cast<std::size_t>(4 + p)], p, 4);
    }
    pages_->addWidget(pointBox);

    // Star-pattern detection, for methods 0 and 1.
    auto* starBox = new QGroupBox("Options", pages_);
    auto* starGrid = new QGridLayout(starBox);
    const TAlignOptions& o = registration_.Manual;
    starEdits_ = {NewNumberEdit(starBox, "EdFwhmMin", 1, 10, 0.2, o.FWHMin),
                  NewNumberEdit(starBox, "EdFwhmMax", 2, 100, 0.5, o.FWHMax),
                  NewNumberEdit(starBox, "EdAduMax", 1, 1e12, 1000, o.ADUMax),
                  NewNumberEdit(starBox, "EdStars", 2, 40, 1, o.Stars),
                  NewNumberEdit(starBox, "EdRotation", 1, 180, 1, o.RotationMax),
                  NewNumberEdit(starBox, "EdScale", 1, 50, 1, o.ScaleMax)};
    starEdits_[0]->SetDecimals(1);
    starEdits_[1]->SetDecimals(1);
    for (int i = 3; i < 6; ++i) starEdits_[static_cast<std::size_t>(i)]->SetAlwaysInteger(true);
    starLabels_ = {new QLabel("FWHM min. / max.", starBox), new QLabel("ADU max.", starBox),
                   new QLabel("Stars", starBox),
                   new QLabel(TranslateQString("Rotation") + ", " + TranslateQString("Scale") + " max.", starBox)};
    automatic_->setChecked(true);
    starGrid->addWidget(automatic_, 0, 0, 1, 3);
    starGrid->addWidget(starLabels_[0], 1, 0);
    starGrid->addWidget(starEdits_[0], 1, 1);
    starGrid->addWidget(starEdits_[1], 1, 2);
    starGrid->addWidget(starLabels_[1], 2, 0);
    starGrid->addWidget(starEdits_[2], 2, 1, 1, 2);
    starGrid->addWidget(starLabels_[2], 3, 0);
    starGrid->addWidget(starEdits_[3], 3, 1);
    starGrid->addWidget(starLabels_[3], 4, 0);
    starGrid->addWidget(starEdits_[4], 4, 1);
    starGrid->addWidget(starEdits_[5], 4, 2);
    pages_->addWidget(starBox);

    QPushButton* ok = nullptr;
    auto* all = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(methodBox);
    top->addWidget(pages_);
    all->addLayout(top);
    // Bilinear reads stay the default; Lanczos-3 keeps stars sharper and the noise as it was.
    interpolation_->setObjectName("CBInterpolation");
    interpolation_->addItems({"Bilinear", "Lanczos-3"});
    auto* interpolationRow = new QHBoxLayout;
    interpolationRow->addWidget(new QLabel("Interpolation", this));
    interpolationRow->addWidget(interpolation_);
    interpolationRow->addStretch();
    all->addLayout(interpolationRow);
    all->addLayout(NewButtonRow(*this, kAlignHelpContext, ok));
    connect(ok, &QPushButton::clicked, this, &TFormAlign::ButOKClick);
    connect(methods_, &QButtonGroup::idClicked, this, &TFormAlign::UpdateEnabling);
    connect(automatic_, &QCheckBox::toggled, this, &TFormAlign::UpdateEnabling);
    TFCLang(this).Translate();
    UpdateEnabling();
}

bool TFormAlign::Execute(TVelmoDocument& target, TVelmoDocument& reference) {
    TargetDocument = &target;
    ReferenceDocument = &reference;
    return exec() == QDialog::Accepted;
}

void TFormAlign::ApplyAlignment(TQImage& image) { registration_.ApplyAlignment(image, false, 0, 0, false); }

bool TFormAlign::Match(TVelmoDocument& target, TVelmoDocument& reference) {
    TargetDocument = &target;
    ReferenceDocument = &reference;
    return MatchDocuments();
}

void TFormAlign::ReadControls() {
    TAlignRegistration& r = registration_;
    r.Method = std::max(0, methods_->checkedId());
    int* coordinates[6] = {&r.X1, &r.Y1, &r.X2, &r.Y2, &r.R1, &r.R2};
    for (std::size_t i = 0; i < 6; ++i) *coordinates[i] = static_cast<int>(std::lround(points_[i]->GetValue()));
    r.Automatic = automatic_->isChecked();
    r.Interpolation = interpolation_->currentIndex() == 1 ? TAlignInterpolation::Lanczos3 : TAlignInterpolation::Bilinear;
    r.Manual.FWHMin = starEdits_[0]->GetValue();
    r.Manual.FWHMax = starEdits_[1]->GetValue();
    r.Manual.ADUMax = starEdits_[2]->GetValue();
    r.Manual.Stars = static_cast<int32_t>(std::lround(starEdits_[3]->GetValue()));
    r.Manual.RotationMax = starEdits_[4]->GetValue();
    r.Manual.ScaleMax = static_cast<int32_t>(std::lround(starEdits_[5]->GetValue()));
}

void TFormAlign::ShowSettings() {
    const TAlignRegistration& r = registration_;
    if (QAbstractButton* button = methods_->button(r.Method)) button->setChecked(true);
    interpolation_->setCurrentIndex(r.Interpolation == TAlignInterpolation::Lanczos3 ? 1 : 0);
    const int values[6] = {r.X1, r.Y1, r.X2, r.Y2, r.R1, r.R2};
    // A recorded operation's coordinates may lie beyond the image the dialog last showed.
    for (std::size_t i = 0; i < 4; ++i) points_[i]->SetMaxValue(kAlignMaxCoordinate);
    for (std::size_t i = 0; i < 6; ++i) points_[i]->SetValue(values[i]);
    UpdateEnabling();
}

void TFormAlign::UpdateEnabling() {
    const int method = std::max(0, methods_->checkedId());
    const TAlignEnabling e = AlignEnabling(method, automatic_->isChecked());
    pages_->setCurrentIndex(e.StarOptions ? 1 : 0);
    const bool point[2] = {e.Point1, e.Point2};
    const bool radius[2] = {e.Radius1, e.Radius2};
    for (std::size_t p = 0; p < 2; ++p) {
        pointLabels_[p]->setText(QString::fromStdString(AlignPointLabel(method, static_cast<int>(p) + 1)));
        pointLabels_[p]->setEnabled(point[p]);
        points_[2 * p]->setEnabled(point[p]);
        points_[2 * p + 1]->setEnabled(point[p]);
        radiusLabels_[p]->setEnabled(radius[p]);
        points_[4 + p]->setEnabled(radius[p]);
    }
    for (TNumEdit* edit : starEdits_) {
        SetFieldGreyed(*edit, !e.ManualEdits);
        edit->setReadOnly(!e.ManualEdits);
    }
    for (QLabel* label : starLabels_) label->setEnabled(e.ManualEdits);
}

void TFormAlign::showEvent(QShowEvent* event) {
    ReadControls();
    TAlignRegistration& r = registration_;
    if (TargetDocument != nullptr) {
        const TQImage& image = TargetDocument->Image();
        r.X1 = r.Y1 = r.X2 = r.Y2 = 0;
        const TAlignMarks target = MarksOf(*TargetDocument);
        const TAlignMarks reference = ReferenceDocument != nullptr ? MarksOf(*ReferenceDocument) : TAlignMarks{};
        r.FillReferencePoints(&target, ReferenceDocument != nullptr ? &reference : nullptr,
                              Options().Run.LastSelection);
        ShowSettings();
        points_[0]->SetMaxValue(image.GetWidth() - 1);
        points_[2]->SetMaxValue(image.GetWidth() - 1);
        points_[1]->SetMaxValue(image.GetHeight() - 1);
        points_[3]->SetMaxValue(image.GetHeight() - 1);
    } else {
        const TOptionsRunState& run = Options().Run;
        r.X1 = run.RefPoint1.X;
        r.Y1 = run.RefPoint1.Y;
        r.X2 = run.RefPoint2.X;
        r.Y2 = run.RefPoint2.Y;
        ShowSettings();
    }
    QDialog::showEvent(event);
}

bool TFormAlign::MatchDocuments() {
    if (TargetDocument == nullptr || ReferenceDocument == nullptr) return false;
    if (registration_.MatchImages(TargetDocument->Image(), ReferenceDocument->Image())) return true;
    std::string text = TranslateString("Cannot align images with this reference");
    if (!registration_.FailureReason().empty()) text += "\r" + registration_.FailureReason();
    ShowWarningMessage(TargetDocument->NumberedName(), text);
    return false;
}

void TFormAlign::ButOKClick() {
    ReadControls();
    if (!registration_.Automatic) Options().Align = registration_.Manual;
    if (TargetDocument == nullptr || MatchDocuments()) accept();
}
