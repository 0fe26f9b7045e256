#include "atlas/qt/fSetTime.h"

#include "atlas/qt/uDateEdits.h"
#include "core/LibLang.h"

#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QPointer<TFormSetTime>& SetTimeDialogSlot() {
    static QPointer<TFormSetTime> dialog;
    return dialog;
}
} // namespace

TFormSetTime::TFormSetTime(QWidget* parent) : QDialog(parent) {
    setObjectName("FormSetTime");
    setWindowTitle(QString::fromStdString(TranslateString("Set time")));
    auto* layout = new QVBoxLayout(this);
    edits_ = new TDateTimeEdits(this, this);
    layout->addWidget(edits_);
    layout->addWidget(edits_->Calendar());
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("ButOK");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("ButCa");
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void TFormSetTime::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    edits_->UpdateImageButton();
    edits_->ShowDateInCalendar();
}

TFormSetTime* SetTimeDialog() { return SetTimeDialogSlot().data(); }

double ShowSetTimeDialog(QWidget* owner, double utcOffset, double jd) {
    if (SetTimeDialogSlot().isNull()) SetTimeDialogSlot() = new TFormSetTime(owner);
    TFormSetTime& dialog = *SetTimeDialogSlot();
    dialog.Edits().UtcOffset = utcOffset;
    dialog.Edits().SetJulianDate(jd);
    if (owner != nullptr) dialog.move(owner->geometry().center() - dialog.rect().center());
    return dialog.exec() == QDialog::Accepted ? dialog.Edits().GetJulianDate() : 0;
}
