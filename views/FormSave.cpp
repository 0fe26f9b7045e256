/*
 * Builds and runs the modal question whose four buttons each end the dialog with an answer code.
 * "Save" and "Save as .." share one code and differ in saveToSameFile_, so the caller reads that
 * flag after Execute. Keys are turned into clicks on the same buttons and so take the same path as
 * the mouse.
 */
#include "views/FormSave.h"

#include "core/LibUiHooks.h"
#include "views/controls/ControlPaint.h"
#include "views/controls/FCButton.h"
#include "views/controls/FCLang.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

TFormSave::TFormSave(QWidget* parent) : QDialog(parent), question_(new QLabel("Save changes to disk ?", this)) {
    setObjectName("FormSave");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, BgrToQColor(GetSystemColor(COLOR_WINDOW)));
    setPalette(colours);
    setAutoFillBackground(true);

    auto* icon = new QLabel(this);
    const int side = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion, nullptr, this).pixmap(side, side));
    question_->setObjectName("Label1");
    question_->setAlignment(Qt::AlignCenter);
    auto* top = new QHBoxLayout;
    top->addWidget(icon);
    top->addWidget(question_, 1);

    auto* bottom = new QWidget(this);
    bottom->setObjectName("BotPanel");
    auto* buttons = new QHBoxLayout(bottom);
    butSaveAs_ = AddButton("ButSaveAs", "Save as ..");
    butSave_ = AddButton("ButSave", "Save");
    butCancel_ = AddButton("ButCancel", "Cancel");
    butDontSave_ = AddButton("ButDontSave", "Don't save");
    for (TXMButton* b : {butSaveAs_, butSave_, butCancel_, butDontSave_}) buttons->addWidget(b);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(bottom);

    // The flag is set before done(), so whatever reacts to the dialog's end already sees it.
    connect(butSave_, &QPushButton::clicked, this, [this] {
        saveToSameFile_ = true;
        done(SaveAnswerSave);
    });
    connect(butSaveAs_, &QPushButton::clicked, this, [this] {
        saveToSameFile_ = false;
        done(SaveAnswerSave);
    });
    connect(butCancel_, &QPushButton::clicked, this, [this] { done(SaveAnswerCancel); });
    connect(butDontSave_, &QPushButton::clicked, this, [this] { done(SaveAnswerDontSave); });

    (new TFCLang(this))->Translate();
}

TXMButton* TFormSave::AddButton(const char* name, const QString& caption) {
    auto* button = new TXMButton(this);
    button->setObjectName(name);
    button->setText(caption);
    // Push buttons in a QDialog are auto-default, and Enter would otherwise press one of them.
    button->setAutoDefault(false);
    return button;
}

int TFormSave::Execute() {
    // The dialog is reused, so a "Save" from the last run must not survive into a cancelled one.
    saveToSameFile_ = false;
    return exec();
}

// click() does nothing on a disabled button and otherwise runs the handler connected in the
// constructor.
void TFormSave::Click(TSaveButton button) {
    switch (button) {
    case TSaveButton::SaveAs: butSaveAs_->click(); break;
    case TSaveButton::Save: butSave_->click(); break;
    case TSaveButton::Cancel: butCancel_->click(); break;
    case TSaveButton::DontSave: butDontSave_->click(); break;
    case TSaveButton::None: break;
    }
}

void TFormSave::keyPressEvent(QKeyEvent* event) {
    const QString text = event->text();
    // Escape is told by its key code, other keys by their text. Keys without text, such as the
    // arrows, become 0 and match no button.
    const char32_t typed = event->key() == Qt::Key_Escape ? EscapeKey : text.isEmpty() ? 0 : text.toUcs4().value(0);
    const TSaveButton button = SaveButtonForKey(typed, butSave_->isEnabled());
    if (button == TSaveButton::None) {
        // Keys without a button keep QDialog's own handling.
        QDialog::keyPressEvent(event);
        return;
    }
    Click(button);
}
