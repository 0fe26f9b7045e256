// The telescope window's Center page: the last marked point of the active image brought to its
// centre by timed moves, by a goto over the known field, or by a goto from a plate solution.
#include "plugin/picamdesk/telescope/uFormTele.h"

#include "core/LibNumeric.h"
#include "plugin/picamdesk/host/uCcdActive.h"
#include "plugin/picamdesk/host/uCcdImage.h"
#include "plugin/picamdesk/host/uDeskServices.h"
#include "plugin/picamdesk/common/uTaggedControls.h"
#include "plugin/picamdesk/common/uMisc.h"
#include "plugin/picamdesk/host/uMiscFeedback.h"
#include "plugin/picamdesk/host/uPluginLink.h"
#include "views/controls/BiSpin.h"
#include "views/controls/QtText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr int kSolvePage = 2;
constexpr int kGotoCentreSettleMs = 2000;
constexpr double kMinCosDec = 0.1;
// The host's sky positions come back in hundred-thousandths of a degree.
constexpr double kHostSkyUnit = 1e-5;

QWidget* CentrePage(QTabWidget* pages, const char* title) {
    auto* page = new QWidget(pages);
    new QFormLayout(page);
    pages->addTab(page, title);
    return page;
}

QFormLayout* CentreFormOf(QWidget* page) { return static_cast<QFormLayout*>(page->layout()); }

} // namespace

QWidget* TFormTele::BuildCenterPage() {
    auto* page = new QWidget(Pages);
    auto* layout = new QVBoxLayout(page);
    auto* options = new QHBoxLayout;
    InvX = TaggedCheck(page, "Inv.X", false, 1020);
    InvY = TaggedCheck(page, "Inv.Y", false, 1021);
    SwapXY = TaggedCheck(page, "Swap X-Y", false, 1022);
    CorrectCos = TaggedCheck(page, "Correct Cos(dec)", false, 1023);
    for (QCheckBox* box : {InvX, InvY, SwapXY, CorrectCos}) options->addWidget(box);
    layout->addLayout(options);
    CenterPages = new QTabWidget(page);
    layout->addWidget(CenterPages);

    QWidget* pulse = CentrePage(CenterPages, "Pulse (manual)");
    FieldXSeconds = TaggedNumber(pulse, 5, 0.5, 100, 1024);
    FieldYSeconds = TaggedNumber(pulse, 3, 0.5, 100, 1025);
    PulseSpeed = TaggedChoices(pulse, {"1 Guide", "2 Center", "3 Find", "4 Slew"}, 1, 1026);
    ButPulseCenter = new QPushButton("Center", pulse);
    CentreFormOf(pulse)->addRow("Field X (seconds)", FieldXSeconds);
    CentreFormOf(pulse)->addRow("Field Y (seconds)", FieldYSeconds);
    CentreFormOf(pulse)->addRow("Speed", PulseSpeed);
    CentreFormOf(pulse)->addRow(ButPulseCenter);

    QWidget* manual = CentrePage(CenterPages, "GOTO (manual)");
    FieldXMinutes = TaggedNumber(manual, 12, 0.5, 6000, 1027);
    FieldYMinutes = TaggedNumber(manual, 8, 0.5, 6000, 1028);
    ButGotoCenter = new QPushButton("Center", manual);
    CentreFormOf(manual)->addRow("Field X (arcmin)", FieldXMinutes);
    CentreFormOf(manual)->addRow("Field Y (arcmin)", FieldYMinutes);
    CentreFormOf(manual)->addRow(ButGotoCenter);

    QWidget* solve = CentrePage(CenterPages, "GOTO (plate solve)");
    ReferenceStars = TaggedNumber(solve, 5, 4, 7, 1029);
    ReferenceStars->SetAlwaysInteger(true);
    TargetLabel = new QLabel(solve);
    MountLabel = new QLabel(solve);
    SolvedLabel = new QLabel(solve);
    ButSolveCenter = new QPushButton("Center", solve);
    CentreFormOf(solve)->addRow("Reference stars", ReferenceStars);
    CentreFormOf(solve)->addRow("Target", TargetLabel);
    CentreFormOf(solve)->addRow("Telescope", MountLabel);
    CentreFormOf(solve)->addRow("Image", SolvedLabel);
    CentreFormOf(solve)->addRow(ButSolveCenter);
    ResetSolveLabels();

    connect(CenterPages, &QTabWidget::currentChanged, this, [this](int index) {
        for (QCheckBox* box : {InvX, InvY, SwapXY, CorrectCos}) box->setEnabled(index != kSolvePage);
    });
    connect(ButPulseCenter, &QPushButton::clicked, this, &TFormTele::PulseCenterClick);
    connect(ButGotoCenter, &QPushButton::clicked, this, &TFormTele::GotoCenterClick);
    connect(ButSolveCenter, &QPushButton::clicked, this, &TFormTele::SolveCenterClick);
    return page;
}

void TFormTele::ResetSolveLabels() {
    TargetLabel->setText("[Waiting for the first GOTO]");
    MountLabel->setText("[Click Center to read]");
    SolvedLabel->setText("[Click Center for plate solve]");
}

bool TFormTele::CentreOffset(double& x, double& y) {
    if (!LastMarkOffset(x, y)) {
        PluginErrorBox("Select a point over the image");
        return false;
    }
    if (InvX->isChecked()) x = -x;
    if (InvY->isChecked()) y = -y;
    return true;
}

bool TFormTele::CorrectsCosDec() const { return CorrectCos->isChecked() && !CorrectCos->isHidden(); }

double TFormTele::CosDecDivisor(double dec) const {
    if (!CorrectsCosDec()) return 1;
    return std::max(std::fabs(std::cos(dec * kDegree)), kMinCosDec);
}

void TFormTele::PulseCenterClick() {
    double x = 0, y = 0;
    if (mount_ == nullptr || awaitingMove_ || !CentreOffset(x, y)) return;
    double xMs = std::round(FieldXSeconds->GetValue() * x * 1000);
    double yMs = std::round(FieldYSeconds->GetValue() * y * 1000);
    if (SwapXY->isChecked()) std::swap(xMs, yMs);
    if (CorrectsCosDec()) {
        double ra = 0, dec = 0;
        ReadPosition(ra, dec);
        if (ra >= 0) xMs /= CosDecDivisor(dec);
    }
    const bool otherRate = PulseSpeed->currentIndex() != SpeedBox->currentIndex();
    if (otherRate && !Tell("pulse speed", mount_->SetRate(PulseSpeed->currentIndex() + 1))) return;
    const TDeviceOutcome ra = Tell("centring move in RA", mount_->Move(xMs < 0 ? TMoveDirection::East : TMoveDirection::West,
                                                                       static_cast<int>(std::lround(std::fabs(xMs)))));
    // The Dec move after the RA one has ended, so that it does not cut it.
    if (ra && AwaitMoveEnd(mount_.get())) {
        (void)Tell("centring move in Dec", mount_->Move(yMs < 0 ? TMoveDirection::South : TMoveDirection::North,
                                                        static_cast<int>(std::lround(std::fabs(yMs)))));
    }
    if (otherRate) (void)Tell("speed", mount_->SetRate(SpeedBox->currentIndex() + 1));
}

void TFormTele::GotoCenterClick() {
    double x = 0, y = 0;
    if (mount_ == nullptr || !CentreOffset(x, y)) return;
    // Swapped as angles, so that an exchange never mixes hours with degrees.
    double dx = -FieldXMinutes->GetValue() * x / 60, dy = FieldYMinutes->GetValue() * y / 60;
    if (SwapXY->isChecked()) std::swap(dx, dy);
    double ra = 0, dec = 0;
    ReadPosition(ra, dec);
    if (ra < 0) {
        DeskServices().Beep();
        return;
    }
    const double dRa = dx / 15 / CosDecDivisor(dec);
    if (!GotoRaDec(ra + dRa, dec + dy)) return;
    centredByGoto_ = true;
    DeskServices().Sleep(kGotoCentreSettleMs);
}

void TFormTele::SolveCenterClick() {
    if (mount_ == nullptr || targetRa_ < 0) return;
    double ra = 0, dec = 0;
    ReadPosition(ra, dec);
    if (ra < 0) {
        MountLabel->setText("*** Cannot read coordinates ***");
        return;
    }
    MountLabel->setText(Q(FormatRaDec(ra, dec)));
    const intptr_t image = ActiveImage();
    int width = 0, height = 0;
    if (image == 0 || !ImageSize(image, width, height)) {
        SolvedLabel->setText("*** No image found ***");
        return;
    }
    // Zeros make the host take its own field, error, rotation and search sizes.
    TPlateRequest request{};
    request.Ra = static_cast<float>(ra * 15);
    request.Dec = static_cast<float>(dec);
    request.MinScore = static_cast<float>(ReferenceStars->AsInteger());
    if (CallHost(HOST_PLATE_SOLVE, image, reinterpret_cast<intptr_t>(&request), 0) == 0) {
        SolvedLabel->setText("*** NO MATCH ***");
        DeskServices().Beep();
        return;
    }
    const intptr_t centreX = static_cast<intptr_t>(width) * 50, centreY = static_cast<intptr_t>(height) * 50;
    double solvedRa = static_cast<double>(CallHost(HOST_PIXEL_TO_RA, image, centreX, centreY)) * kHostSkyUnit;
    double solvedDec = static_cast<double>(CallHost(HOST_PIXEL_TO_DEC, image, centreX, centreY)) * kHostSkyUnit;
    std::string suffix;
    if (const double jd = MountEquinoxJd(); jd != kJ2000) {
        PrecessDegrees(solvedRa, solvedDec, kJ2000, jd);
        suffix = mount_->Epoch() == TMountEpoch::B1950 ? " B1950" : mount_->Epoch() == TMountEpoch::J2050 ? " J2050" : " JNow";
    }
    SolvedLabel->setText(Q(FormatRaDec(solvedRa / 15, solvedDec) + suffix));
    // The wanted target stays, so that a second centring on a centred image moves no further.
    const double targetRa = targetRa_, targetDec = targetDec_;
    const QString targetText = TargetLabel->text();
    if (GotoRaDec(targetRa + ra - solvedRa / 15, targetDec + dec - solvedDec)) {
        targetRa_ = targetRa;
        targetDec_ = targetDec;
        TargetLabel->setText(targetText);
    }
}
