#pragma once
// The pixel editor: the neighbourhood of a pixel as a grid of cells in their display colours, a
// cursor cell whose value is typed or edited, and painting with a round or square brush. The
// first change saves the document image as the undo image, so the caller can keep or drop all.
// The rules (value texts, brushes, cell colours) are in PixelEditRules.
#include <QDialog>
#include <QPoint>

#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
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
    // Shape and size; the outline shows at the grid centre.
    void SetBrush(int size, bool square);
    void SetPaintColour(float red, float green, float blue);
    void SetNoise(float sigma) { noise_ = sigma; }
    // Paints the brush at the image pixel (nothing when it is the pixel painted last).
    void PaintAtPixel(int x, int y);
    void ButUndoClick();
    // The arrow buttons: the centre and the cursor move together while the view allows.
    void ScrollView(int dx, int dy);
    void SetZoom(int level);
    int Zoom() const { return zoom_; }
    bool ButPrintClick();

    // Grid geometry: columns and rows of cells, and the image pixel of a panel point.
    int Cols() const;
    int Rows() const;
    QPoint PixelAt(QPoint panelPoint) const;
    QPoint PanelPointOf(int x, int y) const;
    QWidget* GridPanel() const { return gridPanel_; }

    int CursorX() const { return cursorX_; }
    int CursorY() const { return cursorY_; }
    bool IsTyping() const { return typing_; }
    const std::string& TypedText() const { return typed_; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void PaintGrid(QWidget& panel);
    void SetCursorValue(double value);
    void MoveCursor(int dx, int dy);
    bool KeyDown(int key, Qt::KeyboardModifiers modifiers);
    void MousePress(QPoint at, Qt::MouseButton button);
    void MouseMove(QPoint at, Qt::MouseButtons buttons);
    void MouseRelease(QPoint at, Qt::MouseButton button);
    // The luminance of the pixel as a cell shows it (whole numbers for colour integer data).
    double ShownValue(int x, int y) const;
    void ShowPlanes();

    TVelmoDocument* document_ = nullptr;
    int centreX_ = 0, centreY_ = 0, cursorX_ = 0, cursorY_ = 0;
    int zoom_ = 3;
    bool negative_ = false, typing_ = false, paintMode_ = false, undoSaved_ = false, painting_ = false;
    std::string typed_;
    qint64 lastClickTick_ = -1000;
    QPoint lastClickPixel_{-1, -1};
    // Right-button pan and middle-button zoom.
    Qt::MouseButton dragButton_ = Qt::NoButton;
    QPoint dragStart_;
    int dragCentreX_ = 0, dragCentreY_ = 0, dragCursorDx_ = 0, dragCursorDy_ = 0, dragZoom_ = 0;
    bool dragMoved_ = false;
    float paintRed_ = 0, paintGreen_ = 0, paintBlue_ = 0, noise_ = 0;
    int brushSize_ = 1;
    bool squareBrush_ = false;
    int lastPaintX_ = -1, lastPaintY_ = -1;
    QPoint lastMouse_;
    QWidget* gridPanel_;
    QLabel* labXY_;
    QLineEdit* edL_;
    QLabel* labRGB_;
    QLineEdit* edR_;
    QLineEdit* edG_;
    QLineEdit* edB_;
    QPushButton* butPaint_;
    QWidget* toolPanel_;
    QLabel* labX_ = nullptr;
    QLabel* labY_ = nullptr;
    QLineEdit* edPaint_[3];
    QLineEdit* edPaintNoise_;
    QComboBox* cbBrushShape_;
    QSpinBox* edBrushSize_;
};

// The editor, made on first use and kept for the run.
TFormEdPixel& PixelEditor();
// Shows it modally for the document with the centre pixel; the dialog's result (QDialog::Accepted
// for OK). The caller commits or restores the undo image by HasChanges.
int ShowPixelEditor(TVelmoDocument& document, int x, int y);
