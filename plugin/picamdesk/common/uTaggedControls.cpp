#include "plugin/picamdesk/common/uTaggedControls.h"

#include "views/controls/BiSpin.h"
#include "views/controls/QtText.h"

#include <QCheckBox>
#include <QComboBox>

void SetTag(QWidget* control, int tag) {
    if (tag != 0) control->setProperty("tag", tag);
}

QComboBox* TaggedChoices(QWidget* parent, const std::vector<std::string>& items, int index, int tag) {
    auto* box = new QComboBox(parent);
    for (const std::string& item : items) box->addItem(Q(item));
    box->setCurrentIndex(index);
    SetTag(box, tag);
    return box;
}

QCheckBox* TaggedCheck(QWidget* parent, const char* text, bool on, int tag) {
    auto* box = new QCheckBox(text, parent);
    box->setChecked(on);
    SetTag(box, tag);
    return box;
}

TNumEdit* TaggedNumber(QWidget* parent, double value, double low, double high, int tag) {
    auto* edit = new TNumEdit(parent);
    edit->SetMinValue(low);
    edit->SetMaxValue(high);
    edit->SetErrValue(value);
    edit->SetValue(value);
    SetTag(edit, tag);
    return edit;
}
