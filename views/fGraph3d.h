#pragma once
// The 3-D view of a document: the neighbourhood of an image point as a shaded relief, turned by
// the arrow keys, the mouse or a typed angle; the centre follows the mouse over the image window.
// The picture is saved as BMP, as a sequence of frames for one full turn, copied or printed.
#include "core/ImaPalette.h"
#include "core/LibBitmap.h"
#include "views/DocumentViews.h"

#include <QMdiSubWindow>

#include <cstdint>
#include <string>

class QLabel;
class QMenu;
class QWidget;

class TForm3d : public QMdiSubWindow, public T3dView {
    Q_OBJECT
public:
    explicit TForm3d(QWidget* parent = nullptr);
    ~TForm3d() override;

    void SetDocument(TVelmoDocument* document) { document_ = document; }
    TVelmoDocument* Document() const override { return document_; }
    bool IsActiveWindow() const override;
    void BringToFront() override;
    void CloseWindow() override { close(); }

    void SetCentre(int x, int y) override;
    void Refresh() override;
    void Render();
    void UpdateStatus();

    // Keys by their virtual key codes, with the ss* shift state.
    void FormKeyDown(int key, uint32_t shift);
    // Mouse on the picture, in picture coordinates.
    void PBoxMouseDown(Qt::MouseButton button, int x, int y);
    void PBoxMouseMove(int x, int y);
    void PBoxMouseUp(Qt::MouseButton button, int x, int y);

    // The menu's file commands under a chosen name; false after the write-error box.
    [[nodiscard]] bool SaveToDisk(const std::string& fileName);
    [[nodiscard]] bool SaveSequence(const std::string& fileName);

    double Angle() const { return theta_; }
    void SetAngle(double theta) { theta_ = theta; }
    int CentreX() const { return centreX_; }
    int CentreY() const { return centreY_; }
    const TBitmap& Picture() const { return picture_; }
    const TQPalette& Palette() const { return palette_; }
    double SmallStep() const { return smallStep_; }
    double LargeStep() const { return largeStep_; }
    QMenu* Pop3d() const { return pop3d_; }
    QLabel* Lab3D() const { return lab3d_; }
    QWidget* PBox() const { return pbox_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormResize();
    void PaintPicture(QPainter& painter);
    void PaletteClick(int type);
    void AngleClick();
    void StepClick();
    void OpenPaletteClick();
    void SaveToDiskClick();
    void SaveSequenceClick();
    void CopyClick();
    void PrintClick();

    TBitmap picture_;
    double largeStep_ = 10;
    double smallStep_ = 5;
    double theta_;
    double savedTheta_ = 0;
    TQPalette palette_;
    bool closing_ = false;
    int centreX_ = 0;
    int centreY_ = 0;
    int startCentreX_ = 0;
    int startCentreY_ = 0;
    int startX_ = 0;
    int startY_ = 0;
    bool rotateDrag_ = false;
    bool panDrag_ = false;
    TVelmoDocument* document_ = nullptr;
    QWidget* client_;
    QWidget* pbox_;
    QWidget* botPanel_;
    QLabel* lab3d_;
    QMenu* pop3d_;
};

// Brings the document's 3-D view to front, or makes one centred on the image.
void Show3dView(TVelmoDocument* document);
