#include "atlas/qt/uDateEdits.h"

#include "core/LibLang.h"
#include "views/DocumentServices.h"
#include "views/VelmoDocument.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace {
struct TEditEntry {
    const char* Name;
    int Min, Max;
};
constexpr TEditEntry kEdits[6] = {{"EdY", 1900, 2100}, {"EdM", 1, 12}, {"EdD", 1, 31},
                                  {"EDhh", 0, 23},     {"EDmm", 0, 59}, {"EDss", 0, 59}};
} // namespace

TDateTimeEdits::TDateTimeEdits(QWidget* parent, QWidget* calendarParent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < 6; ++i) {
        auto* edit = new TDateSpin(this);
        edit->setObjectName(kEdits[i].Name);
        edit->setRange(kEdits[i].Min, kEdits[i].Max);
        edit->setSingleStep(1);
        const auto field = static_cast<TDateField>(i);
        edit->Stepped = [this, field](int steps) {
            TDateFields fields = Fields();
            StepDateField(fields, field, steps);
            SetFields(fields);
            ShowDateInCalendar();
            emit Changed();
        };
        connect(edit, &QSpinBox::valueChanged, this, [this, edit] {
            if (!edit->hasFocus()) return;
            ShowDateInCalendar();
            emit Changed();
        });
        edits_[i] = edit;
        layout->addWidget(edit);
        if (i == 2) layout->addSpacing(8);
    }
    ut_ = new QComboBox(this);
    ut_->setObjectName("CbUT");
    ut_->addItems({" UT", " LT"});
    ut_->setCurrentIndex(0);
    layout->addWidget(ut_);
    connect(ut_, &QComboBox::currentIndexChanged, this, [this] { emit Changed(); });
    fromImage_ = new QPushButton(QString::fromStdString(TranslateString("Get from image")), this);
    fromImage_->setObjectName("ButMPTime");
    fromImage_->setAutoDefault(false);
    layout->addWidget(fromImage_);
    connect(fromImage_, &QPushButton::clicked, this, [this] {
        double jd = 0;
        const TVelmoDocument* document = ActiveDocument();
        if (document == nullptr || !document->GetObservationJD(jd)) return;
        SetJulianDate(jd);
        ShowDateInCalendar();
        emit Changed();
    });
    calendar_ = new QCalendarWidget(calendarParent);
    calendar_->setObjectName("MonthCalendar");
    connect(calendar_, &QCalendarWidget::clicked, this, [this] { CalendarClicked(); });
}

bool TDateTimeEdits::Local() const { return ut_->currentIndex() == 1; }

TDateFields TDateTimeEdits::Fields() const {
    return {edits_[0]->value(), edits_[1]->value(), edits_[2]->value(),
            edits_[3]->value(), edits_[4]->value(), edits_[5]->value()};
}

void TDateTimeEdits::SetFields(const TDateFields& f) {
    const int values[6] = {f.Year, f.Month, f.Day, f.Hour, f.Minute, f.Second};
    for (int i = 0; i < 6; ++i) {
        const QSignalBlocker blocker(edits_[i]);
        edits_[i]->setValue(values[i]);
    }
}

void TDateTimeEdits::SetJulianDate(double jd) { SetFields(DateFieldsOf(jd, UtcOffset, Local())); }

double TDateTimeEdits::GetJulianDate() const { return JulianDateOf(Fields(), UtcOffset, Local()); }

bool TDateTimeEdits::HasEditFocus() const {
    for (const TDateSpin* edit : edits_)
        if (edit->hasFocus()) return true;
    return false;
}

void TDateTimeEdits::UpdateImageButton() {
    double jd = 0;
    const TVelmoDocument* document = ActiveDocument();
    fromImage_->setEnabled(document != nullptr && document->GetObservationJD(jd));
}

void TDateTimeEdits::ShowDateInCalendar() {
    const TDateFields fields = Fields();
    if (!IsValidDate(fields)) return;
    const QSignalBlocker blocker(calendar_);
    calendar_->setSelectedDate(QDate(fields.Year, fields.Month, fields.Day));
}

void TDateTimeEdits::CalendarClicked() {
    const QDate date = calendar_->selectedDate();
    TDateFields fields = Fields();
    fields.Year = date.year();
    fields.Month = date.month();
    fields.Day = date.day();
    const bool dateFocused = edits_[0]->hasFocus() || edits_[1]->hasFocus() || edits_[2]->hasFocus();
    SetFields(fields);
    if (!dateFocused) edits_[2]->setFocus();
    emit Changed();
}
