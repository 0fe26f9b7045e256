#include "dialogs/DialogParts.h"

#include "core/LibLang.h"
#include "core/LibUiHooks.h"
#include "views/VelmoDocument.h"
#include "views/controls/BiSpin.h"
#include "views/controls/HelpKey.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QPalette>
#include <QPointer>
#include <QPushButton>

#include <algorithm>
#include <vector>

TNumEdit* NewNumberEdit(QWidget* parent, const char* name, double minValue, double maxValue, double step,
                           double value) {
    auto* edit = new TNumEdit(parent);
    edit->setObjectName(name);
    edit->SetMinValue(minValue);
    edit->SetMaxValue(maxValue);
    edit->SetIncrement(step);
    edit->SetValue(value);
    return edit;
}

void FitEditToText(QLineEdit& edit, const QString& widest) {
    // As QLineEdit sizes itself: the text, its 2-pixel margins, the text margins, then the frame.
    constexpr int kLineEditMargin = 2;
    int right = edit.textMargins().right();
    if (const auto* number = qobject_cast<const TNumEdit*>(&edit))
        right = std::max(right, number->SpinButton()->sizeHint().width() + 2);
    const QFontMetrics metrics = edit.fontMetrics();
    const int text = metrics.horizontalAdvance(widest) + 2 * kLineEditMargin + edit.textMargins().left() + right;
    QStyleOptionFrame option;
    option.initFrom(&edit);
    option.lineWidth = edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &edit);
    const QSize size = edit.style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(text, metrics.height()), &edit);
    edit.setMinimumWidth(size.width());
}

void KeepPlaceWhenHidden(QWidget& widget) {
    QSizePolicy policy = widget.sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    widget.setSizePolicy(policy);
}

QHBoxLayout* NewButtonRow(QDialog& dialog, int helpTopic, QPushButton*& ok) {
    auto* row = new QHBoxLayout;
    ok = new QPushButton("OK", &dialog);
    auto* cancel = new QPushButton("Cancel", &dialog);
    auto* help = new QPushButton("Help", &dialog);
    ok->setObjectName("ButOK");
    row->addStretch();
    for (QPushButton* b : {ok, cancel, help}) row->addWidget(b);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    QObject::connect(help, &QPushButton::clicked, &dialog, [helpTopic] { ShowHelpContext(helpTopic); });
    SetHelpContext(dialog, helpTopic);
    return row;
}

void SetEditColour(QWidget& edit, bool window) {
    QPalette palette = edit.palette();
    palette.setColor(QPalette::Base, QApplication::palette().color(window ? QPalette::Base : QPalette::Button));
    edit.setPalette(palette);
}

bool HasWindowColour(const QWidget& edit) {
    return edit.palette().color(QPalette::Base) == QApplication::palette().color(QPalette::Base);
}

void SetFieldGreyed(QWidget& field, bool greyed) {
    SetEditColour(field, !greyed);
    QPalette palette = field.palette();
    const QPalette& standard = QApplication::palette();
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText})
        palette.setColor(role, greyed ? standard.color(QPalette::Disabled, QPalette::Text) : standard.color(role));
    field.setPalette(palette);
}

bool IsFieldGreyed(const QWidget& field) {
    return field.palette().color(QPalette::Text) != QApplication::palette().color(QPalette::Text);
}

void RefreshStarWindow(TVelmoDocument& document) {
    if (document.HasStarsView()) document.StarsView()->RefreshGrid();
}

QString StarCountText(const char* what, int count) {
    return QString::fromStdString(TranslateString(what) + " :   " + std::to_string(count));
}

namespace {
std::vector<QPointer<QWidget>>& KeptForms() {
    static std::vector<QPointer<QWidget>> forms;
    return forms;
}
void DeleteKeptForms() {
    for (QPointer<QWidget>& form : KeptForms()) delete form.data();
    KeptForms().clear();
}
} // namespace

void DeleteAtExit(QWidget* form) {
    if (KeptForms().empty()) qAddPostRoutine(DeleteKeptForms);
    KeptForms().emplace_back(form);
}
