#include "app/smalldialogs/fNew.h"

#include "core/ImaColor.h"
#include "views/controls/BiSpin.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>

TNewImageValues& TFormNew::Remembered() {
    static TNewImageValues values;
    return values;
}

bool& TFormNew::Primed() {
    static bool primed = false;
    return primed;
}

TFormNew::TFormNew(QWidget* parent)
    : TAskDialog(parent), edX_(new TNumEdit(this)), edY_(new TNumEdit(this)), color_(new QCheckBox("Color", this)) {
    setObjectName("FormNew");
    setWindowTitle("Image size ?");
    edX_->setObjectName("EdX");
    edY_->setObjectName("EdY");
    color_->setObjectName("CBColor");
    for (TNumEdit* edit : {edX_, edY_}) {
        edit->SetMinValue(1);
        edit->SetMaxValue(20000);
        edit->SetIncrement(1);
        edit->SetAlwaysInteger(true);
    }
    auto* row = new QHBoxLayout;
    row->addWidget(edX_);
    row->addWidget(new QLabel("x", this));
    row->addWidget(edY_);
    row->addWidget(color_);
    Finish(row);
}

void TFormNew::PrimeFromImage(const TQImage& image) {
    if (Primed()) return;
    Primed() = true;
    Remembered() = {image.GetWidth(), image.GetHeight(), image.IsColor()};
}

void TFormNew::GetValues(int32_t& width, int32_t& height, bool& colour) const {
    width = Remembered().width;
    height = Remembered().height;
    colour = Remembered().colour;
}

void TFormNew::showEvent(QShowEvent* event) {
    edX_->SetValue(Remembered().width);
    edY_->SetValue(Remembered().height);
    color_->setChecked(Remembered().colour);
    QDialog::showEvent(event);
}

void TFormNew::done(int result) {
    // Whatever button closes the form, the entries are kept for the next use.
    Primed() = true;
    Remembered() = {edX_->AsInteger(), edY_->AsInteger(), color_->isChecked()};
    QDialog::done(result);
}
