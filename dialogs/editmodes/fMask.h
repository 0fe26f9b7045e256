#pragma once
// "Mask": the always-on-top palette of the mask editing mode. It chooses the image window's mask
// tool, how a new shape combines with the mask and the tool's options, and moves, smooths,
// computes, inverts and undoes the mask of the active image. Made at start, shown in mask mode.
#include <QWidget>

#include <array>

class QComboBox;
class QPushButton;
class QToolButton;
class TNumEdit;
class TVelmoDocument;

class TFormMask : public QWidget {
    Q_OBJECT
public:
    explicit TFormMask(QWidget* mainWindow);

    QToolButton* ToolButton(int tool) const { return tools_[static_cast<size_t>(tool)]; }
    QToolButton* ModeButton(int mode) const { return modes_[static_cast<size_t>(mode)]; }
    QWidget* FillPanel() const { return fillPanel_; }
    QWidget* MovePanel() const { return movePanel_; }
    QWidget* BrushPanel() const { return brushPanel_; }
    TNumEdit* EdTolerance() const { return edTolerance_; }
    TNumEdit* EdBrushSize() const { return edBrushSize_; }
    QComboBox* CbBrush() const { return cbBrush_; }
    QPushButton* ButSmooth() const { return butSmooth_; }
    QPushButton* ButFormula() const { return butFormula_; }
    QPushButton* ButInvert() const { return butInvert_; }
    QPushButton* ButUndo() const { return butUndo_; }

    void ChooseTool(int tool);
    void ChooseMode(int mode);
    // One pixel; row 0 is the bottom row, so "up" is +1.
    void ArrowClick(int dx, int dy);
    void UndoRedoClick();
    void SmoothClick();
    void FormulaClick();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BrushChanged();
    // The palette steps aside while a modal mask dialog runs.
    template <class TRun> void RunHidden(TRun run);

    std::array<QToolButton*, 6> tools_{};
    std::array<QToolButton*, 4> modes_{};
    QWidget* fillPanel_;
    QWidget* movePanel_;
    QWidget* brushPanel_;
    TNumEdit* edTolerance_;
    TNumEdit* edBrushSize_;
    QComboBox* cbBrush_;
    QPushButton* butSmooth_;
    QPushButton* butFormula_;
    QPushButton* butInvert_;
    QPushButton* butUndo_;
};

// A mask change shown: every view when the mask is shaded as a layer or transparency, else the
// image window alone (the outline).
void RedrawMaskChange(TVelmoDocument& document);
