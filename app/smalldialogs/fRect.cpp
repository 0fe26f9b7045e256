/*
 * Asks for two points as four whole numbers, serving both a profile line and a rectangle. The
 * caller picks the wording with one of the prepare methods, sets limits and start values with
 * SetRect, and reads the four numbers after the dialog closes. The fields are kept in the order
 * X1, Y1, X2, Y2, which the loops and getters rely on.
 */
#include "app/smalldialogs/fRect.h"

#include "views/controls/BiSpin.h"
#include "views/controls/FCLang.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

TFormRect::TFormRect(QWidget* parent)
    : TAskDialog(parent), group_(new QGroupBox(this)),
      ed_{new TNumEdit(group_), new TNumEdit(group_), new TNumEdit(group_), new TNumEdit(group_)} {
    setObjectName("FormRect");
    const char* names[] = {"EdX1", "EdY1", "EdX2", "EdY2"};
    for (int i = 0; i < 4; ++i) {
        ed_[i]->setObjectName(names[i]);
        ed_[i]->SetMinValue(0);
        ed_[i]->SetMaxValue(20000);
        ed_[i]->SetIncrement(1);
        ed_[i]->SetAlwaysInteger(true);
    }
    auto* form = new QFormLayout(group_);
    auto pair = [](TNumEdit* a, TNumEdit* b) {
        auto* row = new QHBoxLayout;
        row->addWidget(a);
        row->addWidget(b);
        return row;
    };
    form->addRow("X1 , Y1 =", pair(ed_[0], ed_[1]));
    form->addRow("X2 , Y2 =", pair(ed_[2], ed_[3]));
    auto* content = new QVBoxLayout;
    content->addWidget(group_);
    Finish(content);
}

void TFormRect::PrepareProfile() {
    setWindowTitle(TranslateQString("Profile") + " ?");
    group_->setTitle(TranslateQString("Points"));
}

void TFormRect::PrepareRectangle() {
    setWindowTitle(TranslateQString("Rectangle") + " ?");
    group_->setTitle(TranslateQString("Rectangle"));
}

// Even indexes are X and odd ones Y, and Bottom comes before Top: Left 10, Bottom 20, Right 110,
// Top 220 shows 10, 20 and 110, 220. Each limit is set before its value so the value meets the new
// range.
void TFormRect::SetRect(int maxX, int maxY, const TRectEx& rect) {
    const int values[] = {rect.Left, rect.Bottom, rect.Right, rect.Top};
    for (int i = 0; i < 4; ++i) {
        ed_[i]->SetMaxValue(i % 2 == 0 ? maxX : maxY);
        ed_[i]->SetValue(values[i]);
    }
}

// The points are returned as entered; nothing here sorts them, so X1 may exceed X2.
int32_t TFormRect::X1() const { return ed_[0]->AsInteger(); }
int32_t TFormRect::Y1() const { return ed_[1]->AsInteger(); }
int32_t TFormRect::X2() const { return ed_[2]->AsInteger(); }
int32_t TFormRect::Y2() const { return ed_[3]->AsInteger(); }
