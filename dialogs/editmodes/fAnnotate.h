#pragma once
// "Annotations": the always-on-top palette of the annotation editing mode. It shows and edits the
// selected annotation of the active image, makes new ones, steps through them, deletes and
// undeletes, copies and pastes, and moves or flips all of them with Ctrl+Shift keys. Made at
// start, installed as the documents' annotation editor, shown in annotation mode.
#include "views/AnnotationList.h"
#include "views/DocumentServices.h"

#include <QWidget>

#include <memory>

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class TColourSwatch;
class TNumEdit;

class TFormAnnotate : public QWidget, public TAnnotationEditorHooks {
    Q_OBJECT
public:
    explicit TFormAnnotate(QWidget* mainWindow);
    ~TFormAnnotate() override;

    void ForgetDocument(TVelmoDocument& document) override;
    void ShowAnnotation(const TAnnotation& annotation) override;
    void RefreshControls(const TAnnotation* annotation) override;

    QComboBox* CBKind() const { return cbKind_; }
    QComboBox* CBTextPos() const { return cbTextPos_; }
    QComboBox* CBFonts() const { return cbFonts_; }
    QComboBox* CBLogoFileName() const { return cbLogo_; }
    QPlainTextEdit* MeText() const { return meText_; }
    TNumEdit* EDFontSize() const { return edFontSize_; }
    TNumEdit* EdWidth() const { return edWidth_; }
    TNumEdit* EdTicks() const { return edTicks_; }
    TNumEdit* EdTransparency() const { return edTransparency_; }
    // 0 X1, 1 X2, 2 Y1, 3 Y2, 4 CX, 5 CY, 6 SX, 7 SY.
    TNumEdit* Coordinate(int index) const { return coordinates_[index]; }
    TColourSwatch* ShColText() const { return shColText_; }
    TColourSwatch* ShColShape() const { return shColShape_; }
    QPushButton* ButDelete() const { return butDelete_; }
    QToolButton* ButCoordinates() const { return butCoordinates_; }
    QMenu* Popup() const { return popup_; }
    QAction* PopupItem(const char* objectName) const;
    QLabel* TransparencyLabel() const { return lbTransparency_; }
    QGroupBox* CentreGroup() const { return groups_[2]; }
    QGroupBox* SizeGroup() const { return groups_[3]; }
    const TAnnotationList& Deleted() const { return deleted_; }

    void NewClick();
    void DeleteClick();
    void UndeleteClick();
    void StepClick(bool next);
    void CopyClick();
    void PasteClick();
    void BringToFrontClick(bool front);
    void CoordinatesClick();
    void SwatchPressed(TColourSwatch& swatch, Qt::MouseButton button);
    // The shared change handler; a user change (control given) counts only while it has the focus.
    void Apply(QWidget* control);
    // The popup's item states, as when it opens.
    void UpdatePopup();
    // Ctrl+Shift with Page Up, Page Down or an arrow: all annotations flipped or moved; true when taken.
    bool MoveAllKey(int key, Qt::KeyboardModifiers modifiers);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void ControlsToAnnotation(TAnnotation& annotation);
    void UpdateKindLayout();
    void CentreOrSizeTyped(int index);
    void SetControlsEmpty(bool hasAnnotations);
    void FillLogoList();
    // Made visible, redrawn and shown in the palette, after a new, pasted or stepped-to annotation.
    void ShowSelection(TVelmoDocument& document);
    void AddAndShow(TVelmoDocument& document, std::unique_ptr<TAnnotation> annotation);
    bool AnnotationsVisible() const;

    bool loading_ = false;
    TAnnotationList deleted_;
    TVelmoDocument* deletedDocument_ = nullptr;
    std::unique_ptr<TAnnotation> buffer_;

    QComboBox* cbKind_ = nullptr;
    QComboBox* cbTextPos_ = nullptr;
    QComboBox* cbFonts_ = nullptr;
    QComboBox* cbLogo_ = nullptr;
    QPlainTextEdit* meText_ = nullptr;
    TNumEdit* edFontSize_ = nullptr;
    TNumEdit* edWidth_ = nullptr;
    TNumEdit* edTicks_ = nullptr;
    TNumEdit* edTransparency_ = nullptr;
    TNumEdit* coordinates_[8] = {};
    QGroupBox* groups_[4] = {};
    QWidget* coordinatePanel_ = nullptr;
    QLabel* lbTicks_ = nullptr;
    QLabel* lbTransparency_ = nullptr;
    QToolButton* butBold_ = nullptr;
    QToolButton* butItalic_ = nullptr;
    QToolButton* butCoordinates_ = nullptr;
    QPushButton* butDelete_ = nullptr;
    QPushButton* butMenu_ = nullptr;
    TColourSwatch* shColText_ = nullptr;
    TColourSwatch* shColShape_ = nullptr;
    QMenu* popup_ = nullptr;
};
