/*
 * Builds the prompts for one number, two numbers, three numbers or a text on a shared base with OK
 * and Cancel. A caller prepares the dialog, shows it modally and reads the answer afterwards. The
 * OK click and Enter in a number edit both end in the virtual Confirm, which the one-number,
 * two-number and text dialogs override to store their answer before accepting. In those three the
 * window caption is also the key for recalling the last accepted answer.
 */
#include "app/smalldialogs/fAsk.h"

#include "core/ImaColor.h"
#include "core/LibLang.h"
#include "core/LibUiHooks.h"
#include "views/controls/BiSpin.h"
#include "views/controls/FCLang.h"
#include "views/controls/NumEditRules.h"

#include <QEvent>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

TAskDialog::TAskDialog(QWidget* parent)
    : QDialog(parent), ok_(new QPushButton("OK", this)), cancel_(new QPushButton("Cancel", this)) {
    ok_->setObjectName("ButOK");
    ok_->setDefault(true);
    cancel_->setObjectName("ButCancel");
    connect(ok_, &QPushButton::clicked, this, [this] { Confirm(); });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

// Called once per dialog, after its content is built: the layout made here becomes the dialog's
// own, and Qt refuses a second one.
void TAskDialog::Finish(QLayout* content) {
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(content);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);
    TFCLang(this).Translate();
}

void TAskDialog::PressOkOnEnter(TNumEdit* edit) {
    connect(edit, &TNumEdit::Confirm, this, [this] {
        // Moving the focus first makes the edit go through its FocusOut, so a readability watch
        // has judged the typed text before Confirm asks for the verdict.
        ok_->setFocus();
        Confirm();
    });
}

// The edit is both parent and watched object, so the watch is destroyed along with it and edit_
// stays valid for as long as the watch exists.
TReadabilityWatch::TReadabilityWatch(TNumEdit* edit) : QObject(edit), edit_(edit) { edit->installEventFilter(this); }

void TReadabilityWatch::Store() {
    double value = 0;
    readable_ = ParseNumEditText(edit_->text().toStdString(), value);
}

// Store comes first because SetValue rewrites the text, after which an unreadable entry could not
// be told from a good one. An edit without typed text is skipped and keeps the verdict of its last
// FocusOut.
void TReadabilityWatch::LeaveIfTyped() {
    if (!edit_->Typed()) return;
    Store();
    edit_->SetValue(edit_->GetValue());
}

// Qt runs an event filter before the edit's own handler, so the text is still as typed here.
// Returning false lets the edit handle the event as usual.
bool TReadabilityWatch::eventFilter(QObject*, QEvent* event) {
    if (event->type() == QEvent::FocusOut) Store();
    return false;
}

static TNumEdit* MakeEdit(QWidget* parent, const char* name) {
    auto* edit = new TNumEdit(parent);
    edit->setObjectName(name);
    return edit;
}

// The value given here is also the fallback for unreadable text, and it remains so when Prepare
// then shows a recalled value in its place.
static void SetEdit(TNumEdit* edit, double minimum, double maximum, double increment, bool integer, double value) {
    edit->SetMinValue(minimum);
    edit->SetMaxValue(maximum);
    edit->SetIncrement(increment);
    edit->SetAlwaysInteger(integer);
    edit->SetErrValue(value);
    edit->SetValue(value);
}

TAsk1f::TAsk1f(QWidget* parent)
    : TAskDialog(parent), ed1_(MakeEdit(this, "Ed1")), unit_(new QLabel(this)), watch_(new TReadabilityWatch(ed1_)) {
    setObjectName("Ask1f");
    unit_->setObjectName("LabUnit");
    auto* row = new QHBoxLayout;
    row->addWidget(ed1_);
    row->addWidget(unit_);
    Finish(row);
    PressOkOnEnter(ed1_);
}

void TAsk1f::Prepare(const std::string& caption, const std::string& unitLabel, bool recall, bool fractions,
                     double increment, double proposal, double maximum, double minimum) {
    setWindowTitle(QString::fromStdString(caption));
    unit_->setText(QString::fromStdString(unitLabel));
    SetEdit(ed1_, minimum, maximum, increment, !fractions, proposal);
    ed1_->SetValue(recall_.Offer(caption, recall, proposal));
}

void TAsk1f::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    ed1_->setFocus();
}

// An unreadable entry keeps the dialog open and resets the flag. With a proposal of 5, typing
// "abc" brings the message and the edit falls back to 5; a second OK then accepts the 5 unless
// something unreadable is typed again.
void TAsk1f::Confirm() {
    watch_->LeaveIfTyped();
    if (!watch_->Readable()) {
        watch_->SetReadable(true);
        ShowErrorMessage(windowTitle().toStdString(), "\r" + TranslateString("Incorrect value"));
        return;
    }
    value_ = ed1_->GetValue();
    intValue_ = AskIntValue(value_);
    recall_.Accept(windowTitle().toStdString(), value_);
    accept();
}

TAsk2f::TAsk2f(QWidget* parent)
    : TAskDialog(parent), ed1_(MakeEdit(this, "Ed1")), ed2_(MakeEdit(this, "Ed2")),
      watch1_(new TReadabilityWatch(ed1_)), watch2_(new TReadabilityWatch(ed2_)) {
    setObjectName("Ask2f");
    auto* row = new QHBoxLayout;
    row->addWidget(ed1_);
    row->addWidget(ed2_);
    Finish(row);
    PressOkOnEnter(ed1_);
    PressOkOnEnter(ed2_);
}

void TAsk2f::Prepare(const std::string& caption, bool fractions1, bool recall, bool fractions2, double increment1,
                     double proposal1, double maximum1, double minimum1, double increment2, double proposal2,
                     double maximum2, double minimum2) {
    setWindowTitle(QString::fromStdString(caption));
    // Prepare receives each maximum before its minimum, while SetEdit takes the minimum first, so
    // the arguments swap places here.
    SetEdit(ed1_, minimum1, maximum1, increment1, !fractions1, proposal1);
    SetEdit(ed2_, minimum2, maximum2, increment2, !fractions2, proposal2);
    const std::array<double, 2> offer = recall_.Offer(caption, recall, {proposal1, proposal2});
    ed1_->SetValue(offer[0]);
    ed2_->SetValue(offer[1]);
}

// The leading :: selects the free function; without it the name would find this two-argument
// member and the call would not compile.
TIntRectangle TAsk2f::RectAround(int32_t x, int32_t y) const { return ::RectAround(x, y, IntValue1(), IntValue2()); }

void TAsk2f::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    ed1_->setFocus();
}

void TAsk2f::Confirm() {
    watch1_->LeaveIfTyped();
    watch2_->LeaveIfTyped();
    // Both edits are left before either verdict is read, so one unreadable number refuses the pair
    // and neither value is stored.
    if (!watch1_->Readable() || !watch2_->Readable()) {
        watch1_->SetReadable(true);
        watch2_->SetReadable(true);
        ShowWarningMessage("Velmorix", TranslateString("Incorrect value"));
        return;
    }
    value1_ = ed1_->GetValue();
    value2_ = ed2_->GetValue();
    recall_.Accept(windowTitle().toStdString(), {value1_, value2_});
    accept();
}

// Confirm is not overridden and no readability watch is attached: OK accepts at once, and the
// numbers are read from the edits themselves.
TAsk3f::TAsk3f(QWidget* parent)
    : TAskDialog(parent), ed_{MakeEdit(this, "Ed1"), MakeEdit(this, "Ed2"), MakeEdit(this, "Ed3")} {
    setObjectName("Ask3f");
    setWindowTitle(" X , Y , A_gle");
    for (int i = 0; i < 2; ++i) {
        SetEdit(ed_[i], 0, 20000, 1, false, 0);
        ed_[i]->SetDecimals(1);
    }
    SetEdit(ed_[2], -360, 360, 1, false, 0);
    auto* row = new QHBoxLayout;
    for (TNumEdit* edit : ed_) {
        row->addWidget(edit);
        connect(edit, &TNumEdit::Confirm, this, [this] {
            ButOK()->setFocus();
            Confirm();
        });
    }
    Finish(row);
}

void TAsk3f::SetFields(const TAsk3Field& f1, const TAsk3Field& f2, const TAsk3Field& f3) {
    const TAsk3Field* fields[] = {&f1, &f2, &f3};
    for (int i = 0; i < 3; ++i) {
        ed_[i]->SetMinValue(fields[i]->minimum);
        ed_[i]->SetMaxValue(fields[i]->maximum);
        ed_[i]->SetIncrement(fields[i]->increment);
        ed_[i]->SetErrValue(fields[i]->value);
        ed_[i]->SetValue(fields[i]->value);
    }
}

// A position of (0, 0) counts as "none given" when there is an image. Pixels run from 0 to width -
// 1, so a width of 640 gives a centre of 319.5 and a maximum of 639; the step of 0.5 can reach
// such half-pixel centres. Without an image x and y are shown as they come and the earlier limits
// stay.
void TAsk3f::PrepareCenter(const TQImage* image, double x, double y) {
    if (image != nullptr) {
        if (x == 0 && y == 0) {
            x = (image->GetWidth() - 1) / 2.0;
            y = (image->GetHeight() - 1) / 2.0;
        }
        ed_[0]->SetMaxValue(image->GetWidth() - 1);
        ed_[1]->SetMaxValue(image->GetHeight() - 1);
    }
    ed_[0]->SetValue(x);
    ed_[1]->SetValue(y);
    for (TNumEdit* edit : ed_) edit->SetIncrement(0.5);
}

void TAsk3f::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    ed_[0]->setFocus();
}

TAskStr::TAskStr(QWidget* parent) : TAskDialog(parent), ed1_(new QLineEdit(this)) {
    setObjectName("AskStr");
    ed1_->setObjectName("ed1");
    auto* row = new QHBoxLayout;
    row->addWidget(ed1_);
    Finish(row);
    // Needs the layout from Finish, since the height is taken from the size hint and only the
    // width is widened.
    resize(360, sizeHint().height());
}

// The recalled text is used only for the same caption; otherwise the edit keeps the text it
// already holds.
void TAskStr::Prepare(const std::string& caption, bool recall) {
    setWindowTitle(QString::fromStdString(caption));
    if (recall && recall_.filled && caption == recall_.caption) ed1_->setText(QString::fromStdString(recall_.value));
}

void TAskStr::showEvent(QShowEvent* event) {
    // Half the dialog's size is taken off the screen's centre: 360 pixels wide on an available
    // width of 1920 puts the left edge at 780.
    if (QScreen* screen = QGuiApplication::primaryScreen()) move(screen->availableGeometry().center() - rect().center());
    QDialog::showEvent(event);
    ed1_->setFocus();
}

void TAskStr::Confirm() {
    text_ = ed1_->text().toStdString();
    recall_.Accept(windowTitle().toStdString(), text_);
    accept();
}
