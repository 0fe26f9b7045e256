// The annotation editor's buttons, popup items, colour swatches and keys.
#include "dialogs/editmodes/fAnnotate.h"

#include "core/uVelmorix.h"
#include "dialogs/editmodes/ColourSwatch.h"
#include "views/VelmoDocument.h"

#include <QAction>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLayout>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include <cmath>

bool TFormAnnotate::AnnotationsVisible() const { return Options().Run.ShowAnnotations; }

void TFormAnnotate::ForgetDocument(TVelmoDocument& document) {
    if (deletedDocument_ == &document) deletedDocument_ = nullptr;
    const TDocumentRegistry* documents = DocumentServices().Documents;
    if (documents == nullptr || documents->Count() <= 1) RefreshControls(nullptr);
}

void TFormAnnotate::ShowSelection(TVelmoDocument& document) {
    if (const auto& show = DocumentServices().ShowAnnotations) show();
    document.UpdateAllViews();
    document.ShowSelectedAnnotation();
}

void TFormAnnotate::AddAndShow(TVelmoDocument& document, std::unique_ptr<TAnnotation> annotation) {
    TAnnotation* added = annotation.get();
    TAnnotationList& list = document.Annotations();
    list.Add(std::move(annotation));
    list.AvoidOverlap(*added);
    list.Select(added);
    ShowSelection(document);
}

void TFormAnnotate::NewClick() {
    TVelmoDocument* document = ActiveDocument();
    if (document == nullptr) return;
    deleted_.Clear();
    auto annotation = std::make_unique<TAnnotation>();
    ControlsToAnnotation(*annotation);
    int x = 0, y = 0;
    document->ViewCenter(x, y);
    AnnotRectMoveCenter(annotation->Rect, x, y);
    AddAndShow(*document, std::move(annotation));
}

void TFormAnnotate::StepClick(bool next) {
    TVelmoDocument* document = ActiveDocument();
    if (document == nullptr) return;
    TAnnotationList& list = document->Annotations();
    if (list.Selected() == nullptr) list.Reselect();
    else if (next) list.SelectNext();
    else list.SelectPrevious();
    ShowSelection(*document);
}

void TFormAnnotate::DeleteClick() {
    TVelmoDocument* document = ActiveDocument();
    if (document == nullptr || !AnnotationsVisible() || document->Annotations().Selected() == nullptr) return;
    if (deletedDocument_ != document) deleted_.Clear();
    deletedDocument_ = document;
    // Every selected one is kept, in list order: a merge can leave several selected.
    TAnnotationList& list = document->Annotations();
    for (int k = 0; k < list.Count(); ++k)
        if (list.Item(k)->Selected) deleted_.Add(list.Item(k)->Clone());
    list.DeleteSelected();
    list.SelectLast();
    document->UpdateAllViews();
    document->ShowSelectedAnnotation();
}

void TFormAnnotate::UndeleteClick() {
    TVelmoDocument* document = ActiveDocument();
    if (document == nullptr || !AnnotationsVisible() || deletedDocument_ != document || deleted_.IsEmpty()) return;
    std::unique_ptr<TAnnotation> restored = deleted_.Last()->Clone();
    restored->Selected = false;
    TAnnotation* added = restored.get();
    document->Annotations().Add(std::move(restored));
    document->Annotations().Select(added);
    deleted_.DeleteLast();
    document->UpdateAllViews();
    document->ShowSelectedAnnotation();
}

void TFormAnnotate::CopyClick() {
    TVelmoDocument* document = ActiveDocument();
    const TAnnotation* selected = document != nullptr ? document->Annotations().Selected() : nullptr;
    if (selected == nullptr) return;
    if (!buffer_) buffer_ = std::make_unique<TAnnotation>();
    selected->AssignTo(*buffer_);
}

void TFormAnnotate::PasteClick() {
    TVelmoDocument* document = ActiveDocument();
    if (document == nullptr || !buffer_) return;
    AddAndShow(*document, buffer_->Clone());
}

void TFormAnnotate::BringToFrontClick(bool front) {
    TVelmoDocument* document = ActiveDocument();
    TAnnotation* selected = document != nullptr ? document->Annotations().Selected() : nullptr;
    if (selected == nullptr) return;
    if (front) document->Annotations().BringToFront(selected);
    else document->Annotations().SendToBack(selected);
    document->UpdateAllViews();
    RefreshControls(selected);
}

void TFormAnnotate::UpdatePopup() {
    TVelmoDocument* document = ActiveDocument();
    const bool hasAnnotations = document != nullptr && document->Annotations().Count() > 0;
    PopupItem("Undelete1")->setEnabled(document != nullptr && AnnotationsVisible() && deletedDocument_ == document &&
                                       !deleted_.IsEmpty());
    for (const char* item : {"Copy1", "BringToFront1", "SendToBack1"})
        PopupItem(item)->setEnabled(butDelete_->isEnabled());
    PopupItem("Paste1")->setEnabled(buffer_ != nullptr);
    PopupItem("DeleteAll1")->setEnabled(hasAnnotations);
    PopupItem("CopyAllTo1")->setEnabled(hasAnnotations);
    PopupItem("HideAnnotations1")->setChecked(!AnnotationsVisible());
}

void TFormAnnotate::CoordinatesClick() {
    const bool down = butCoordinates_->isChecked();
    coordinatePanel_->setVisible(down);
    layout()->activate();
    const int height = down ? coordinatePanel_->geometry().bottom() + 6
                            : static_cast<int>(std::lround(butCoordinates_->y() + 1.25 * butCoordinates_->height()));
    resize(width(), height);
}

void TFormAnnotate::SwatchPressed(TColourSwatch& swatch, Qt::MouseButton button) {
    TColourSwatch& other = &swatch == shColText_ ? *shColShape_ : *shColText_;
    if (button == Qt::MiddleButton) {
        swatch.SetColour(other.Colour(), swatch.EmptyStyle());
    } else if (button == Qt::LeftButton || button == Qt::RightButton) {
        TChooserDialogs* choosers = DocumentServices().Choosers;
        uint32_t colour = swatch.Colour();
        if (choosers == nullptr || !choosers->ChooseColour(swatch.Colour(), colour)) return;
        swatch.SetColour(colour, swatch.EmptyStyle());
        if (button == Qt::RightButton) other.SetColour(colour, other.EmptyStyle());
    } else {
        return;
    }
    Apply(nullptr);
}

bool TFormAnnotate::MoveAllKey(int key, Qt::KeyboardModifiers modifiers) {
    if ((modifiers & (Qt::ControlModifier | Qt::ShiftModifier)) != (Qt::ControlModifier | Qt::ShiftModifier))
        return false;
    TVelmoDocument* document = ActiveDocument();
    if (document == nullptr) return false;
    TAnnotationList& list = document->Annotations();
    switch (key) {
    case Qt::Key_PageUp: list.FlipVertical(document->Height()); break;
    case Qt::Key_PageDown: list.FlipHorizontal(document->Width()); break;
    case Qt::Key_Left: list.Offset(-1, 0); break;
    case Qt::Key_Up: list.Offset(0, 1); break;
    case Qt::Key_Right: list.Offset(1, 0); break;
    case Qt::Key_Down: list.Offset(0, -1); break;
    default: return false;
    }
    // Moved annotations are a change to save.
    document->SetAnnotationsModified(true);
    document->UpdateAllViews();
    return true;
}

bool TFormAnnotate::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (MoveAllKey(key->key(), key->modifiers())) return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TFormAnnotate::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    const auto& setMouseMode = DocumentServices().SetMouseMode;
    if (Options().IsAnnotateMode() && setMouseMode) setMouseMode(0);
}
