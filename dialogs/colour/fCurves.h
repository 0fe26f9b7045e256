#pragma once
// "Color curves": for each of the red, green and blue planes of a colour document a display window
// (low and high level) and a transfer curve of up to four points, drawn over the channel's
// histogram. While it is open only the rendering of the image window changes; the command applies
// the curves after OK. Made at program start and kept.
#include "dialogs/colour/CurvesRules.h"
#include "dialogs/uDialogServices.h"

#include <QDialog>

#include <array>

class QPushButton;
class TColourPanelBox;
class TMXTrack;

class TFormCurves : public QDialog, public TColorCurvesDialog {
    Q_OBJECT
public:
    explicit TFormCurves(QWidget* parent = nullptr);
    ~TFormCurves() override;

    bool ShowColorCurves(TVelmoDocument& document, QWidget* owner) override;
    TColorChannelCurve Red() const override { return ChannelCurve(TCurveChannel::Red); }
    TColorChannelCurve Green() const override { return ChannelCurve(TCurveChannel::Green); }
    TColorChannelCurve Blue() const override { return ChannelCurve(TCurveChannel::Blue); }

    THistogram& Histogram(TCurveChannel channel) { return histograms_[Index(channel)]; }
    TColourPanelBox* Panel(TCurveChannel channel) const { return panels_[Index(channel)]; }
    TMXTrack* HighTrack(TCurveChannel channel) const { return highTracks_[Index(channel)]; }
    TMXTrack* LowTrack(TCurveChannel channel) const { return lowTracks_[Index(channel)]; }
    QWidget* PanHist() const { return panHist_; }
    QPushButton* ButPrevious() const { return butPrevious_; }
    const TCurvesLayout& Layout() const { return layout_; }

    void ButOKClick();
    void ButResetClick();
    void ButPreviousClick();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static int Index(TCurveChannel channel) { return static_cast<int>(channel); }
    TColorChannelCurve ChannelCurve(TCurveChannel channel) const;
    void Bind(TVelmoDocument& document);
    void Unbind();
    void ResetChannels();
    void LayOut();
    void Recompute(THistogram& histogram);
    void DrawPanel(THistogram& histogram);
    void CurveChanged(THistogram& histogram);
    void Preview();
    void TrackMoved(THistogram& histogram, bool lowMoved);
    void PanelPressed(THistogram& histogram, QMouseEvent& event);
    void PanelMoved(THistogram& histogram, QMouseEvent& event);
    void PanelReleased();

    TVelmoDocument* document_ = nullptr;
    std::array<THistogram, 3> histograms_;
    TCurveTables tables_;
    std::array<TVisuCurve, 3> remembered_;
    TBitmap normal_;
    TCurvesLayout layout_;
    bool ready_ = false;
    // The drag of a press on a panel: a control point, or the window.
    THistogram* dragged_ = nullptr;
    int dragPoint_ = -1;
    QPoint pressAt_;
    double pointX0_ = 0, pointY0_ = 0;
    float low0_ = 0, high0_ = 0;
    THistoDrag windowDrag_;

    QWidget* panHist_;
    std::array<TColourPanelBox*, 3> panels_{};
    std::array<TMXTrack*, 3> highTracks_{};
    std::array<TMXTrack*, 3> lowTracks_{};
    QPushButton* butPrevious_ = nullptr;
};
