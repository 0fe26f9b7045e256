#pragma once
// The pixel editor: the neighbourhood of a pixel as a grid of cells in their display colours, a
// cursor cell whose value is typed or edited, and painting with a round or square brush. The
// first change saves the document image as the undo image, so the caller can keep or drop all.
#include <QDialog>

#include <string>

class QLineEdit;
class QPushButton;
class QWidget;
class TVelmoDocument;

class TFormEdPixel : public QDialog {
public:
    explicit TFormEdPixel(QWidget* parent);

    void SetDocument(TVelmoDocument* document) { document_ = document; }
    void SetCentre(int x, int y);
    // True once the undo copy was saved in this showing: after the first edit or paint mode.
    bool HasChanges() const { return undoSaved_; }
    void SaveUndoOnce();
    void Refresh();

    // Typing into the cursor cell; Enter (CommitTyping) stores the value.
    void TypeChar(char c);
    void CommitTyping();
    void ButPaintClick();
    bool InPaintMode() const { return paintMode_; }
    void SetBrush(int size, bool square);
    void SetPaintColour(float red, float green, float blue);
    // Paints the brush at the image pixel.
    void PaintAt(int x, int y);
    void ButUndoClick();

    int CursorX() const { return cursorX_; }
    int CursorY() const { return cursorY_; }
    const std::string& TypedText() const { return typed_; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PaintGrid(QWidget& panel);
    void SetCursorValue(double value);

    TVelmoDocument* document_ = nullptr;
    int centreX_ = 0, centreY_ = 0, cursorX_ = 0, cursorY_ = 0;
    int cellWidth_ = 42, cellHeight_ = 15;
    bool typing_ = false, paintMode_ = false, undoSaved_ = false;
    std::string typed_;
    float paintRed_ = 0, paintGreen_ = 0, paintBlue_ = 0;
    int brushSize_ = 1;
    bool squareBrush_ = false;
    int lastPaintX_ = -1, lastPaintY_ = -1;
    QWidget* gridPanel_;
    QLineEdit* edL_;
    QPushButton* butPaint_;
};

// The editor, made on first use and kept for the run.
TFormEdPixel& PixelEditor();
// Shows it modally for the document with the centre pixel; the dialog's result (QDialog::Accepted
// for OK). The caller commits or restores the undo image by HasChanges.
int ShowPixelEditor(TVelmoDocument& document, int x, int y);
