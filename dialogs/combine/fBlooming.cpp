/*
 * The dialog only collects settings and touches no image. The constructor fills the controls from
 * one static set of values, and done writes them back when the result is Accepted, so a cancelled
 * dialog leaves that set alone. The getters read the controls directly and are therefore usable
 * after Execute for as long as the form exists. Level returns the field's number even while the
 * automatic choice is checked, so a caller has to ask Automatic as well.
 */
#include "dialogs/combine/fBlooming.h"

#include "dialogs/combine/CombineRules.h"
#include "dialogs/DialogParts.h"
#include "views/controls/BiSpin.h"
#include "views/controls/FCLang.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TFormBlooming::TFormBlooming(QWidget* parent)
    : QDialog(parent), rbVertical_(new QRadioButton("Vertical", this)),
      rbHorizontal_(new QRadioButton("Horizontal", this)),
      edSatu_(NewNumberEdit(this, "EdSatu", -1e30, 1e30, 1, Remembered().Level)),
      labSatu_(new QLabel("Saturation", this)), cbAuto_(new QCheckBox("Automatic", this)) {
    setObjectName("FormBlooming");
    setWindowTitle("Remove blooming");
    // With Qt's own exclusivity off, a click on the checked button would clear it. The two click
    // handlers below set both buttons explicitly, so exactly one stays checked.
    rbVertical_->setAutoExclusive(false);
    rbHorizontal_->setAutoExclusive(false);
    rbVertical_->setChecked(Remembered().Vertical);
    rbHorizontal_->setChecked(!Remembered().Vertical);
    cbAuto_->setChecked(Remembered().Automatic);
    auto* grid = new QGridLayout;
    grid->addWidget(rbVertical_, 0, 0);
    grid->addWidget(rbHorizontal_, 1, 0);
    grid->addWidget(labSatu_, 2, 0);
    grid->addWidget(edSatu_, 2, 1);
    grid->addWidget(cbAuto_, 3, 1);
    QPushButton* ok = nullptr;
    auto* all = new QVBoxLayout(this);
    all->addLayout(grid);
    all->addLayout(NewButtonRow(*this, 509, ok));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(rbVertical_, &QRadioButton::clicked, this, [this] {
        rbVertical_->setChecked(true);
        rbHorizontal_->setChecked(false);
    });
    connect(rbHorizontal_, &QRadioButton::clicked, this, [this] {
        rbHorizontal_->setChecked(true);
        rbVertical_->setChecked(false);
    });
    connect(cbAuto_, &QCheckBox::toggled, this, &TFormBlooming::ColourLevel);
    // The spin snaps onto steps that grow with the level.
    connect(edSatu_, &TNumEdit::IncDecClick, this,
            [this] { edSatu_->SetValue(BloomingSpinStep(edSatu_->GetValue(), edSatu_->LastStepUp())); });
    // The box got its remembered state before toggled was connected, so the matching greying has
    // to be applied once here.
    ColourLevel();
    TFCLang(this).Translate();
}

TBloomingValues& TFormBlooming::Remembered() {
    static TBloomingValues values;
    return values;
}

double TFormBlooming::Level() const { return edSatu_->GetValue(); }

void TFormBlooming::SetLevel(double level) { edSatu_->SetValue(level); }

bool TFormBlooming::Execute() { return exec() == QDialog::Accepted; }

bool TFormBlooming::Automatic() const { return cbAuto_->isChecked(); }

bool TFormBlooming::Vertical() const { return rbVertical_->isChecked(); }

void TFormBlooming::ColourLevel() {
    SetFieldGreyed(*edSatu_, cbAuto_->isChecked());
    SetFieldGreyed(*labSatu_, cbAuto_->isChecked());
}

// Both accept and reject end in done, so this one place covers every button. The values in braces
// must follow the field order of TBloomingValues.
void TFormBlooming::done(int result) {
    if (result == QDialog::Accepted) Remembered() = {Vertical(), Level(), Automatic()};
    QDialog::done(result);
}
