/*
 * Keeps four number edits in step, a pixel size and a percentage for each axis, so that typing in
 * one recomputes its partner. The keyboard focus decides the direction: RatioChanged leaves a
 * focused pixel edit alone, and SizeChanged reacts only while its pixel edit has the focus, which
 * stops the textChanged signals from chasing each other. SetImageSize has to come before the
 * dialog is shown, because showEvent derives the pixel sizes from the stored extents.
 */
#include "dialogs/filters/fResample.h"

#include "dialogs/DialogParts.h"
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
#include <QVBoxLayout>

#include <cmath>

namespace {
// The vertical ratios of the cameras' pixels, by the index of the scaling choice.
constexpr double kCameraRatios[] = {0, 128.6, 200, 116, 117.4};
constexpr int kResampleHelpTopic = 412;
} // namespace

TFormResample::TFormResample(QWidget* parent)
    : QDialog(parent), cbScaling_(new QComboBox(this)), cbKeep_(new QCheckBox("Keep aspect ratio", this)),
      rgInterpol_(new QButtonGroup(this)), labX_(new QLabel(this)), labY_(new QLabel(this)),
      edX_(NewNumberEdit(this, "EdX", 0, 20000, 1, 0)), edY_(NewNumberEdit(this, "EdY", 0, 20000, 1, 0)),
      edRatioX_(NewNumberEdit(this, "EdRatioX", 0, 10000, 1, 100)),
      edRatioY_(NewNumberEdit(this, "EdRatioY", 0, 10000, 1, 100)) {
    setObjectName("FormResample");
    setWindowTitle("Resize");
    cbScaling_->setObjectName("CBScaling");
    cbScaling_->addItems({"User defined", "MX 5", "MX 9", "CB 245", "ST6"});
    cbKeep_->setObjectName("CBKeep");
    cbKeep_->setChecked(true);
    for (TNumEdit* edit : {edX_, edY_}) edit->SetAlwaysInteger(true);
    for (TNumEdit* edit : {edRatioX_, edRatioY_}) edit->SetDecimals(1);
    edRatioX_->SetValue(100);
    edRatioY_->SetValue(100);

    auto* scaling = new QGroupBox("Scaling", this);
    auto* scalingBox = new QVBoxLayout(scaling);
    scalingBox->addWidget(cbScaling_);
    scalingBox->addWidget(cbKeep_);
    auto* interpolation = new QGroupBox("Interpolation", this);
    auto* interpolationBox = new QVBoxLayout(interpolation);
    // Ids count up in the order of the names, so checkedId yields the numbers that Interpolation
    // returns; reordering the names changes their meaning.
    int id = 0;
    for (const char* name : {"Bilinear", "Gauss", "Bicubic", "None"}) {
        auto* button = new QRadioButton(name, interpolation);
        rgInterpol_->addButton(button, id++);
        interpolationBox->addWidget(button);
    }
    rgInterpol_->button(0)->setChecked(true);
    auto* pixel = new QGroupBox("Pixel", this);
    auto* grid = new QGridLayout(pixel);
    grid->addWidget(labX_, 0, 0);
    grid->addWidget(edX_, 0, 1);
    grid->addWidget(edRatioX_, 0, 2);
    grid->addWidget(new QLabel("%", pixel), 0, 3);
    grid->addWidget(labY_, 1, 0);
    grid->addWidget(edY_, 1, 1);
    grid->addWidget(edRatioY_, 1, 2);
    grid->addWidget(new QLabel("%", pixel), 1, 3);
    QPushButton* butOk = nullptr;
    auto* all = new QVBoxLayout(this);
    all->addWidget(scaling);
    all->addWidget(interpolation);
    all->addWidget(pixel);
    all->addLayout(NewButtonRow(*this, kResampleHelpTopic, butOk));

    // Connected after the starting 100 % is set, so nothing is computed while width_ and height_
    // are still 0.
    connect(edRatioX_, &QLineEdit::textChanged, this, [this] { RatioChanged(true); });
    connect(edRatioY_, &QLineEdit::textChanged, this, [this] { RatioChanged(false); });
    connect(edX_, &QLineEdit::textChanged, this, [this] { SizeChanged(true); });
    connect(edY_, &QLineEdit::textChanged, this, [this] { SizeChanged(false); });
    connect(cbKeep_, &QCheckBox::toggled, this, [this](bool on) {
        if (on) edRatioY_->setText(edRatioX_->text());
    });
    connect(cbScaling_, &QComboBox::activated, this, &TFormResample::ScalingChosen);
    for (TNumEdit* edit : {edX_, edY_, edRatioX_, edRatioY_})
        connect(edit, &TNumEdit::Confirm, this, [butOk] {
            butOk->setFocus();
            butOk->click();
        });
    connect(butOk, &QPushButton::clicked, this, &QDialog::accept);
    TFCLang(this).Translate();
}

void TFormResample::SetImageSize(int width, int height) {
    width_ = width;
    height_ = height;
    labX_->setText(QString::number(width));
    labY_->setText(QString::number(height));
}

int TFormResample::Interpolation() const { return rgInterpol_->checkedId(); }

void TFormResample::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The focus goes to a ratio edit first, so that neither pixel edit blocks the update. Both
    // sizes are then derived even when the ratio texts are unchanged since the last showing, as
    // with a new image size.
    edRatioX_->setFocus();
    RatioChanged(true);
    RatioChanged(false);
}

void TFormResample::RatioChanged(bool horizontal) {
    TNumEdit* ratio = horizontal ? edRatioX_ : edRatioY_;
    TNumEdit* size = horizontal ? edX_ : edY_;
    // An empty ratio counts as 0. Halves round to the even number in the default rounding mode: 50
    // % of 1025 is 512.5 and gives 512.
    if (!size->hasFocus())
        size->SetValue(ratio->text().isEmpty() ? 0 : std::nearbyint(ratio->GetValue() / 100 * (horizontal ? width_ : height_)));
    if (cbKeep_->isChecked() && ratio->hasFocus()) (horizontal ? edRatioY_ : edRatioX_)->setText(ratio->text());
}

void TFormResample::SizeChanged(bool horizontal) {
    TNumEdit* size = horizontal ? edX_ : edY_;
    const int extent = horizontal ? width_ : height_;
    // Ignores sizes written by RatioChanged, and an extent of 0, which would be the divisor below.
    if (!size->hasFocus() || extent <= 0) return;
    TNumEdit* ratio = horizontal ? edRatioX_ : edRatioY_;
    // One decimal is kept: 1000 of 3000 pixels gives 333.33, rounded to 333, so 33.3 %.
    // RatioChanged would turn that back into 999, but skips the edit being typed in.
    ratio->SetValue(std::nearbyint(size->GetValue() * 1000 / extent) / 10);
    if (cbKeep_->isChecked()) (horizontal ? edRatioY_ : edRatioX_)->setText(ratio->text());
}

void TFormResample::ScalingChosen(int index) {
    // Index 0, "User defined", leaves the ratios as they are. The others index kCameraRatios,
    // which has to stay in the order of the combo box: index 2 sets 100 % by 200 %.
    if (index <= 0) return;
    cbKeep_->setChecked(false);
    edRatioX_->SetValue(100);
    edRatioY_->SetValue(kCameraRatios[index]);
}
