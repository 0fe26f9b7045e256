#include "dialogs/combine/fPasteInto.h"

#include "core/ImaColor.h"
#include "dialogs/combine/CombineRules.h"
#include "dialogs/DialogParts.h"
#include "engine/IPCompose.h"
#include "views/VelmoDocument.h"
#include "views/controls/BiSpin.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>

TFormPasteInto::TFormPasteInto(QWidget* owner)
    : TLiveFilterForm(owner, TBoundDialog::PasteInto, "Paste into image", 204, {false, false, false}),
      edX_(NewNumberEdit(this, "EdX", -20000, 20000, 1, 0)), edY_(NewNumberEdit(this, "EdY", -20000, 20000, 1, 0)),
      edOpacity_(NewNumberEdit(this, "EdOpacity", 0, 100, 5, Remembered().Opacity)), cbMode_(new QComboBox(this)),
      joystick_(new QLabel(this)) {
    static_cast<QLabel*>(joystick_)->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    edX_->SetAlwaysInteger(true);
    edY_->SetAlwaysInteger(true);
    edOpacity_->SetErrValue(100);
    cbMode_->setObjectName("CbMode");
    cbMode_->addItems({"Replace", "Add", "Subtract"});
    cbMode_->setCurrentIndex(Remembered().Mode);
    joystick_->setObjectName("ImageJoystick");
    joystick_->setFixedSize(64, 64);
    joystick_->installEventFilter(this);
    QGridLayout* grid = Grid();
    grid->addWidget(new QLabel("X , Y", this), 0, 0);
    grid->addWidget(edX_, 0, 1);
    grid->addWidget(edY_, 0, 2);
    grid->addWidget(new QLabel("Opacity", this), 1, 0);
    grid->addWidget(edOpacity_, 1, 1);
    grid->addWidget(new QLabel("Mode", this), 2, 0);
    grid->addWidget(cbMode_, 2, 1, 1, 2);
    grid->addWidget(joystick_, 0, 3, 3, 1);
    for (TNumEdit* edit : {edX_, edY_, edOpacity_})
        connect(edit, &QLineEdit::textChanged, this, [this, edit] { ControlChanged(edit); });
    connect(cbMode_, &QComboBox::currentIndexChanged, this, [this] { ControlChanged(cbMode_); });
}

TPasteIntoValues& TFormPasteInto::Remembered() {
    static TPasteIntoValues values;
    return values;
}

void TFormPasteInto::SetDocument(TVelmoDocument& document, int x, int y) {
    TLiveFilterForm::SetDocument(document);
    const TQImage& clipboard = ImageClipboard();
    if (x < 0 || y < 0) {
        if (document.HasMarks()) {
            document.GetMarkPixel(0, x, y);
        } else {
            document.ViewCenter(x, y);
            SnapPasteCentre(clipboard.GetWidth(), clipboard.GetHeight(), x, y);
        }
    }
    int offsetX = 0, offsetY = 0;
    PasteOffset(x, y, clipboard.GetWidth(), clipboard.GetHeight(), offsetX, offsetY);
    edX_->SetValue(offsetX);
    edY_->SetValue(offsetY);
    ButPreviewClick();
}

void TFormPasteInto::ControlChanged(QWidget* control) {
    if (control->hasFocus() && isVisible() && !dragging_) ButPreviewClick();
}

void TFormPasteInto::Compute(TVelmoDocument& document) {
    PasteInto(document.Image(), UndoImage(), ImageClipboard(), cbMode_->currentIndex(),
              static_cast<float>(edOpacity_->GetValue() / 100), edX_->AsInteger(), edY_->AsInteger());
}

void TFormPasteInto::AfterCompute(TVelmoDocument& document) { document.UpdateAllViews(); }

void TFormPasteInto::StoreValues() { Remembered() = {edOpacity_->GetValue(), cbMode_->currentIndex()}; }

void TFormPasteInto::FinishOk(TVelmoDocument& document, bool) {
    document.UpdateDataRangeRounded();
    document.UpdateAllViews();
}

// Unlike the other live dialogs the image was pasted into at opening: Cancel always restores.
void TFormPasteInto::Cancel(TVelmoDocument& document) {
    document.RestoreUndo();
    UndoImage().SetId(0);
    document.UpdateAllViews();
}

bool TFormPasteInto::eventFilter(QObject* watched, QEvent* event) {
    if (watched != joystick_) return TLiveFilterForm::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        dragging_ = true;
        dragStart_ = static_cast<QMouseEvent*>(event)->position().toPoint();
        startX_ = edX_->AsInteger();
        startY_ = edY_->AsInteger();
        joystick_->setCursor(Qt::PointingHandCursor);
        return true;
    case QEvent::MouseMove:
        if (dragging_ && Document() != nullptr) {
            const QPoint moved = static_cast<QMouseEvent*>(event)->position().toPoint() - dragStart_;
            const int zoom48 = Document()->GetZoom48th();
            edX_->SetValue(startX_ + JoystickPixels(moved.x(), zoom48));
            edY_->SetValue(startY_ - JoystickPixels(moved.y(), zoom48));
            ButPreviewClick();
        }
        return true;
    case QEvent::MouseButtonRelease:
        dragging_ = false;
        joystick_->unsetCursor();
        return true;
    default: return TLiveFilterForm::eventFilter(watched, event);
    }
}
