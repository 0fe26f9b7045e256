#include "dialogs/ReductionForm.h"

#include "core/LibLang.h"
#include "views/VelmoDocument.h"
#include "views/controls/BiSpin.h"

#include <QApplication>
#include <QPalette>
#include <QPointer>

#include <vector>

TNumEdit* NewReductionEdit(QWidget* parent, const char* name, double minValue, double maxValue, double step,
                           double value) {
    auto* edit = new TNumEdit(parent);
    edit->setObjectName(name);
    edit->SetMinValue(minValue);
    edit->SetMaxValue(maxValue);
    edit->SetIncrement(step);
    edit->SetValue(value);
    return edit;
}

void SetEditColour(QWidget& edit, bool window) {
    QPalette palette = edit.palette();
    palette.setColor(QPalette::Base, QApplication::palette().color(window ? QPalette::Base : QPalette::Button));
    edit.setPalette(palette);
}

bool HasWindowColour(const QWidget& edit) {
    return edit.palette().color(QPalette::Base) == QApplication::palette().color(QPalette::Base);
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
