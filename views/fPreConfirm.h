#pragma once
// The calibration review window: a small window under the main window that names the current
// image and the step in progress, shows the measured shift and dark scaling, previews the image
// and, when the run asks, waits for OK, Skip or the window's closing (stop). In manual alignment
// the user marks the same star on every image.
#include "core/LibBitmap.h"
#include "engine/PreprocessHost.h"
#include "views/fPreConfirmRules.h"

#include <QWidget>

#include <memory>

class QEventLoop;
class QLabel;
class TDragger;
class TImaPanel;
class TXMButton;

class TFormPreConfirm : public QWidget, public TPreprocessReview {
    Q_OBJECT
public:
    explicit TFormPreConfirm(QWidget* mainWindow = nullptr);
    ~TFormPreConfirm() override;

    void Open() override;
    void Close() override;
    void SetCaption(const std::string& caption) override;
    void SetSkipEnabled(bool enabled) override;
    void ShowImage(TQImage& image) override;
    void ReleaseImage() override;
    void ShrinkBitmap() override;
    void SetMarkerMode(bool visible) override;
    bool MarkerMode() const override;
    void ShowResult(const std::string& fileName, bool rejected, double flatDarkScale, double darkScale, double dy,
                    double dx) override;
    void SetStatus(const std::string& text) override;
    void SetExpanded(bool expanded) override;
    bool IsExpanded() const;
    void BringToFront() override;
    void ResetAnswer() override;
    int PollAnswer() override;
    int WaitAnswer() override;
    void AcceptedStar(float& x, float& y) const override;

    const TPreConfirmRules& Rules() const { return rules_; }
    const TBitmap& Bitmap() const { return bitmap_; }

    QWidget* TopPanel;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* LabFileName;
    QLabel* LabDxDy;
    QLabel* LabOpt;
    QLabel* LabMa;
    TXMButton* ButLeft;
    TXMButton* ButRight;
    TXMButton* ButUp;
    TXMButton* ButDown;
    TXMButton* ButC1;
    TXMButton* ButC2;
    TXMButton* ButLum1;
    TXMButton* ButLum2;
    TXMButton* ButLumAuto;
    TXMButton* ButZoomIn;
    TXMButton* ButZoomOut;
    TXMButton* ButPrev;
    TXMButton* ButAccept;
    TXMButton* ButSkip;
    TImaPanel* ImPanel;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetAnswer(int answer);
    void Accept();
    void Act(TReviewAction action);
    void StepCentroid(bool larger);
    void LumAutoClicked();
    void PaintImage(QPainter& painter);
    void Repaint();
    void ShowLabelsNow();

    TPreConfirmRules rules_;
    TQImage* image_ = nullptr;
    TBitmap bitmap_;
    bool rendered_ = false;
    float starX_ = 0;
    float starY_ = 0;
    std::unique_ptr<TDragger> dragger_;
    QEventLoop* waiting_ = nullptr;
};
