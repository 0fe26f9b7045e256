/*
 * Edits the four borders of an image together with the size they lead to, and keeps the two in
 * step in both directions. A changed border recomputes the size through BordersChanged, and a
 * typed size is split back into borders by NewSizeTyped, with splitting_ and the focus checks
 * stopping one from triggering the other in a loop. Each show starts from one static set of values
 * and each close writes it back. Results are therefore read with GetValues after Execute returns.
 */
#include "app/smalldialogs/fBorder.h"

#include "views/VelmoDocument.h"
#include "views/controls/BiSpin.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

TNumEdit* MakeBorderEdit(QWidget* parent, const char* name, double maximum) {
    auto* edit = new TNumEdit(parent);
    edit->setObjectName(name);
    edit->SetMinValue(0);
    edit->SetMaxValue(maximum);
    edit->SetIncrement(1);
    edit->SetAlwaysInteger(true);
    return edit;
}

void SetBackground(TNumEdit* edit, QPalette::ColorRole role) {
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, edit->palette().color(role));
    edit->setPalette(palette);
}

} // namespace

// One set for the whole process, shared by all instances, which is how the values outlive a dialog
// made for a single use.
TBorderValues& TFormBorder::Remembered() {
    static TBorderValues values;
    return values;
}

TFormBorder::TFormBorder(QWidget* parent)
    : TAskDialog(parent), edU_(MakeBorderEdit(this, "EdU", 10000)), edD_(MakeBorderEdit(this, "EdD", 10000)),
      edL_(MakeBorderEdit(this, "EdL", 10000)), edR_(MakeBorderEdit(this, "EdR", 10000)),
      edTone_(new TNumEdit(this)), toneLabel_(new QLabel("ADU", this)),
      edSizeX_(MakeBorderEdit(this, "EdSizeX", 20000)), edSizeY_(MakeBorderEdit(this, "EdSizeY", 20000)),
      methods_{new QRadioButton("Cut", this), new QRadioButton("Add", this), new QRadioButton("Overwrite", this)} {
    setObjectName("FormBorder");
    setWindowTitle("Image borders");
    edTone_->setObjectName("EdTone");
    edTone_->SetMinValue(-1e9);
    edTone_->SetMaxValue(1e9);
    auto* borders = new QFormLayout;
    borders->addRow("Up", edU_);
    borders->addRow("Down", edD_);
    borders->addRow("Left", edL_);
    borders->addRow("Right", edR_);
    auto* method = new QGroupBox(this);
    method->setObjectName("RGMethod");
    auto* methodRows = new QVBoxLayout(method);
    auto* group = new QButtonGroup(this);
    for (int i = 0; i < 3; ++i) {
        // The button id, the index in methods_ and the numeric value of TBorderMethod must agree,
        // because Method and SetMethod cast between them.
        group->addButton(methods_[i], i);
        methodRows->addWidget(methods_[i]);
    }
    auto* tone = new QHBoxLayout;
    tone->addWidget(edTone_);
    tone->addWidget(toneLabel_);
    methodRows->addLayout(tone);
    auto* size = new QGroupBox("New size", this);
    auto* sizeRow = new QHBoxLayout(size);
    sizeRow->addWidget(edSizeX_);
    sizeRow->addWidget(edSizeY_);
    auto* content = new QVBoxLayout;
    auto* top = new QHBoxLayout;
    top->addLayout(borders);
    top->addWidget(method);
    content->addLayout(top);
    content->addWidget(size);
    Finish(content);

    connect(group, &QButtonGroup::idClicked, this, [this] { ApplyMethodRule(); });
    // textChanged also fires when code sets a border. The focus test keeps a border change from
    // rewriting the size edit while the user is typing in it.
    for (TNumEdit* edit : {edL_, edR_})
        connect(edit, &QLineEdit::textChanged, this, [this] {
            if (!edSizeX_->hasFocus()) BordersChanged(true);
        });
    for (TNumEdit* edit : {edU_, edD_})
        connect(edit, &QLineEdit::textChanged, this, [this] {
            if (!edSizeY_->hasFocus()) BordersChanged(false);
        });
    // textEdited fires for user input only, so the size that BordersChanged writes does not come
    // back here as a typed one.
    connect(edSizeX_, &QLineEdit::textEdited, this, [this] { NewSizeTyped(true); });
    connect(edSizeY_, &QLineEdit::textEdited, this, [this] { NewSizeTyped(false); });
}

int TFormBorder::Execute(TVelmoDocument* document) {
    // Stored before exec because showEvent already computes the new sizes from it. With null the
    // size edits are left alone.
    document_ = document;
    return exec();
}

TBorderMethod TFormBorder::Method() const {
    for (int i = 0; i < 3; ++i)
        if (methods_[i]->isChecked()) return static_cast<TBorderMethod>(i);
    // Reached while no button is checked, as before the first show.
    return TBorderMethod::Cut;
}

void TFormBorder::SetMethod(TBorderMethod method) {
    methods_[static_cast<int>(method)]->setChecked(true);
    // Checking a button from code does not emit idClicked, so the rule is applied by hand.
    ApplyMethodRule();
}

void TFormBorder::showEvent(QShowEvent* event) {
    const TBorderValues& v = Remembered();
    const std::pair<TNumEdit*, int32_t> borders[] = {{edU_, v.up}, {edD_, v.down}, {edL_, v.left}, {edR_, v.right}};
    for (const auto& [edit, value] : borders) {
        // The edits start with a minimum of 0, but a split can leave negative borders behind; the
        // range is widened before such a value is put back.
        if (value < 0) edit->SetMinValue(-10000);
        edit->SetValue(value);
    }
    edTone_->SetValue(v.tone);
    SetMethod(v.method);
    QDialog::showEvent(event);
}

void TFormBorder::ApplyMethodRule() {
    const bool overwrite = Method() == TBorderMethod::Overwrite;
    edTone_->setVisible(overwrite);
    toneLabel_->setVisible(overwrite);
    for (TNumEdit* edit : {edSizeX_, edSizeY_}) SetBackground(edit, overwrite ? QPalette::Button : QPalette::Base);
    // Cut and Add may give different sizes for the same borders, so both directions are
    // recomputed. Overwrite computes none.
    if (!overwrite) {
        BordersChanged(true);
        BordersChanged(false);
    }
}

// Besides the size, this records how uneven the pair is, for NewSizeTyped to use: left 10 and
// right 30 store 20, and so do upper 30 and lower 10.
void TFormBorder::BordersChanged(bool horizontal) {
    if (splitting_ || document_ == nullptr || Method() == TBorderMethod::Overwrite) return;
    TNumEdit* a = horizontal ? edL_ : edU_;
    TNumEdit* b = horizontal ? edR_ : edD_;
    const int32_t size = horizontal ? document_->Width() : document_->Height();
    // Across, the right border less the left one; down, the upper less the lower one.
    if (horizontal)
        leftRightDifference_ = b->AsInteger() - a->AsInteger();
    else
        upDownDifference_ = a->AsInteger() - b->AsInteger();
    (horizontal ? edSizeX_ : edSizeY_)->SetValue(BorderNewSize(Method(), size, a->AsInteger(), b->AsInteger()));
}

void TFormBorder::NewSizeTyped(bool horizontal) {
    if (document_ == nullptr || Method() == TBorderMethod::Overwrite) return;
    // The edit taking the rounded half: the right border across, the upper one down.
    TNumEdit* rounded = horizontal ? edR_ : edU_;
    TNumEdit* rest = horizontal ? edL_ : edD_;
    const int32_t size = horizontal ? document_->Width() : document_->Height();
    int32_t first = 0, second = 0;
    BorderSplit(Method(), size, (horizontal ? edSizeX_ : edSizeY_)->AsInteger(),
                horizontal ? leftRightDifference_ : upDownDifference_, first, second);
    // Without the flag, setting the first border would run BordersChanged on a half-updated pair
    // and overwrite the stored difference. The minimum is lowered beforehand because a border from
    // the split may be negative, and it stays lowered.
    splitting_ = true;
    for (TNumEdit* edit : {rounded, rest}) edit->SetMinValue(-10000);
    rounded->SetValue(first);
    rest->SetValue(second);
    splitting_ = false;
}

// Reads the remembered set and not the edits, so while the dialog is open it still gives the
// values of the previous close.
void TFormBorder::GetValues(int32_t& up, int32_t& down, int32_t& left, int32_t& right, int& method,
                            double& tone) const {
    const TBorderValues& v = Remembered();
    up = v.up;
    down = v.down;
    left = v.left;
    right = v.right;
    method = static_cast<int>(v.method);
    tone = v.tone;
}

// accept and reject both pass through done, so cancelled entries are remembered too and the result
// of Execute must tell whether to use them. The list follows the field order of TBorderValues.
void TFormBorder::done(int result) {
    Remembered() = {edU_->AsInteger(), edD_->AsInteger(), edL_->AsInteger(), edR_->AsInteger(), Method(),
                    edTone_->GetValue()};
    QDialog::done(result);
}
