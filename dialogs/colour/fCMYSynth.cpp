/*
 * Collects the settings for turning a CMY one-shot frame into colour and runs the synthesis with
 * them. Execute calls Prepare to measure the frame's eight pattern cells, then opens the dialog,
 * which answers 1 for OK and 2 for cancel. The measured cells stand beside the expected pattern,
 * which is redrawn whenever the mode or an offset changes, so the user can match the two. The
 * controls themselves hold the settings: CCDSynthesis and the getters read them as they stand,
 * also after a cancel.
 */
#include "dialogs/colour/fCMYSynth.h"

#include "core/ImaColor.h"
#include "core/LibAutosave.h"
#include "dialogs/colour/ColorDialogParts.h"
#include "dialogs/DialogParts.h"
#include "engine/BayerPattern.h"
#include "engine/IPColor.h"
#include "views/VelmoDocument.h"
#include "views/controls/AutosaveForm.h"
#include "views/controls/BiSpin.h"
#include "views/controls/FCLang.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
constexpr int kCmyHelpTopic = 926;
} // namespace

TFormCMYSynth::TFormCMYSynth(QWidget* parent) : QDialog(parent) {
    setObjectName("FormCMYSynth");
    setWindowTitle("CMY demosaic");
    // A level of -1 stands for a cell that has not been measured; the eight entries fill a grid of
    // 2 columns by 4 rows.
    levels_.fill(-1);
    auto* grid = new QGridLayout(this);
    rgMode_ = Tagged(new QGroupBox(TranslateQString("Binning") + ",  " + TranslateQString("XY Offset") + " ?", this), "RGMode");
    auto* modeColumn = new QVBoxLayout(rgMode_);
    const char* names[] = {"1x1", "1x1 filtered", "2x2"};
    for (int k = 0; k < 3; ++k) {
        modes_[k] = new QRadioButton(names[k], rgMode_);
        modeColumn->addWidget(modes_[k]);
    }
    modes_[0]->setChecked(true);
    edX_ = IntegerEdit(this, "EdX", 0, 1, 1, 0);
    edY_ = IntegerEdit(this, "EdY", 0, 3, 1, 0);
    for (QRadioButton* mode : modes_)
        connect(mode, &QRadioButton::toggled, this, [this](bool on) {
            // Switching modes toggles two buttons, one off and one on. Reacting to the one going
            // on runs ModeChanged once per switch.
            if (on) ModeChanged();
        });
    modeColumn->addWidget(edX_);
    modeColumn->addWidget(edY_);
    connect(edX_, &QLineEdit::textChanged, this, [this] { DrawExpected(); });
    connect(edY_, &QLineEdit::textChanged, this, [this] { DrawExpected(); });
    grid->addWidget(rgMode_, 0, 0);

    auto* luminance = new QGroupBox("Luminance", this);
    auto* lumColumn = new QVBoxLayout(luminance);
    cbHp_ = Tagged(new QCheckBox("High pass", luminance), "CbHp");
    cbDeint_ = Tagged(new QCheckBox("Deinterlace", luminance), "cbdeint");
    lumColumn->addWidget(cbHp_);
    lumColumn->addWidget(cbDeint_);
    lumColumn->addWidget(new QLabel(TranslateQString("Hot pixels") + " %", luminance));
    edHot_ = IntegerEdit(luminance, "EdHot", 0, 100, 10, 0);
    lumColumn->addWidget(edHot_);
    grid->addWidget(luminance, 0, 1);

    auto* chrominance = new QGroupBox("Chrominance", this);
    auto* chromColumn = new QVBoxLayout(chrominance);
    cbLp_ = Tagged(new QCheckBox("Low pass", chrominance), "CbLP");
    chromColumn->addWidget(cbLp_);
    chromColumn->addWidget(new QLabel("Anti-alias %", chrominance));
    edA_ = IntegerEdit(chrominance, "eda", 0, 100, 1, 40);
    edA_->setToolTip("Reduce artifacts around edges");
    chromColumn->addWidget(edA_);
    grid->addWidget(chrominance, 0, 2);

    cbBalance_ = Tagged(new QCheckBox("Color balance", this), "CBBalance");
    cbCurves_ = Tagged(new QCheckBox("Color curves", this), "CBCurves");
    cbVisu_ = Tagged(new QCheckBox("Adjust visualization", this), "CBVisu");
    grid->addWidget(cbBalance_, 1, 0);
    grid->addWidget(cbCurves_, 1, 1);
    grid->addWidget(cbVisu_, 1, 2);

    auto* image = new QGroupBox("Image", this);
    auto* grids = new QHBoxLayout(image);
    dg1_ = new TLevelGrid(image, 2, 4);
    dg1_->setObjectName("DG1");
    dg2_ = new TLevelGrid(image, 2, 4);
    dg2_->setObjectName("DG2");
    grids->addWidget(dg1_);
    grids->addWidget(dg2_);
    grid->addWidget(image, 2, 0, 1, 3);

    QPushButton* ok = nullptr;
    QHBoxLayout* buttons = NewButtonRow(*this, kCmyHelpTopic, ok);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &TFormCMYSynth::ButOKClick);
    grid->addLayout(buttons, 3, 0, 1, 3);
    (new TFCLang(this))->Translate();
    // Restoring can change the mode and the offsets, whose signals end in DrawExpected, so both
    // grids must exist by now. The explicit drawing below covers the case where nothing changed
    // and no signal came.
    RestoreForm(Autosaver(), *this);
    dg1_->ShowLevels(levels_.data(), 8, palette().color(QPalette::Button));
    DrawExpected();
}

int TFormCMYSynth::Mode() const {
    for (int k = 0; k < 3; ++k)
        if (modes_[k]->isChecked()) return k;
    // With no button checked the mode counts as 0, the plain 1x1.
    return 0;
}

// Out-of-range values are clamped to the nearest mode, so 7 selects 2x2 and -1 selects 1x1.
void TFormCMYSynth::SetMode(int mode) { modes_[std::clamp(mode, 0, 2)]->setChecked(true); }

// The range of the Y offset depends on the mode. A value above the new maximum is pulled down
// explicitly, and the pattern is redrawn even if the offset kept its value, since it depends on
// the mode too.
void TFormCMYSynth::ModeChanged() {
    edY_->SetMaxValue(CmyMaxY(Mode()));
    if (edY_->GetValue() > CmyMaxY(Mode())) edY_->SetValue(CmyMaxY(Mode()));
    DrawExpected();
}

void TFormCMYSynth::DrawExpected() {
    const int x = edX_->AsInteger(), y = edY_->AsInteger();
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 2; ++column) {
            // The one level is used for red, green and blue alike, which gives a grey cell.
            const int level = CmyExpectedLevel(Mode(), x, y, row, column);
            dg2_->SetCell(row, column, QColor(level, level, level));
        }
}

void TFormCMYSynth::Prepare(TVelmoDocument* document) {
    // The old levels are cleared first, so without a document the grid shows unmeasured cells and
    // not those of the last frame.
    levels_.fill(-1);
    if (document != nullptr) BayerSubgridLevels(document->Image().Plane1(), levels_);
    dg1_->ShowLevels(levels_.data(), 8, palette().color(QPalette::Button));
    DrawExpected();
}

int TFormCMYSynth::Execute(TVelmoDocument* document) {
    Prepare(document);
    return exec();
}

// The settings are stored on OK alone; after a cancel the saved ones are still those of the last
// OK.
void TFormCMYSynth::ButOKClick() {
    StoreForm(Autosaver(), *this);
    done(1);
}

// The answer 2 differs from both of QDialog's own results, 0 for rejected and 1 for accepted, so
// callers should compare with 1 and not test for non-zero.
void TFormCMYSynth::ButCancelClick() { done(2); }

void TFormCMYSynth::CCDSynthesis(TQImage& image, const TBWImage& raw) {
    const int x = edX_->AsInteger(), y = edY_->AsInteger();
    const float antiAlias = static_cast<float>(edA_->GetValue() / 100);
    // Mode 0 has its own routine, while modes 1 and 2 share the second one, told apart by its last
    // argument, which is true for the filtered 1x1. The check boxes are passed in a different
    // order: deinterlace comes first among them in the first call and last in the second.
    if (Mode() == 0)
        CmySynthesis1x1(image, raw, x, antiAlias, y, cbDeint_->isChecked(), cbLp_->isChecked(), cbHp_->isChecked());
    else
        CmySynthesis2x2(image, raw, x, antiAlias, y, cbLp_->isChecked(), cbHp_->isChecked(), cbDeint_->isChecked(),
                        Mode() == 1);
}

// Given in percent as typed, not as a fraction.
double TFormCMYSynth::HotPixels() const { return edHot_->GetValue(); }
bool TFormCMYSynth::AdjustVisualization() const { return cbVisu_->isChecked(); }
bool TFormCMYSynth::ColorBalance() const { return cbBalance_->isChecked(); }
bool TFormCMYSynth::ColorCurves() const { return cbCurves_->isChecked(); }
