#pragma once
// The histogram window of a document: the counts of its planes on a logarithmic scale over a
// view of its own that the mouse pans and zooms, the display transfer curve over it, two tracks
// for the display levels and the buttons for type, brightness and contrast; the levels go to and
// come from ".trf" files, the counts to a text file. The same window in stretch mode is the
// program's single "Histogram stretch" dialog, which writes the display transfer into the pixels.
#include "core/ImaVisu.h"
#include "core/LibBitmap.h"
#include "engine/ImageHistogram.h"
#include "views/DocumentServices.h"
#include "views/DocumentViews.h"
#include "views/FormHistoRules.h"

#include <QMdiSubWindow>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QLabel;
class QMenu;
class QPushButton;
class QSlider;
class QToolButton;
class TBiButton;
class TNumEdit;
class TSMyButton;

// The millisecond clock of the readout freeze (tests inject theirs); returns the previous one.
using THistoClock = std::function<int64_t()>;
THistoClock SetHistoClock(THistoClock clock);
// The windows' program-wide state (split planes, the stretch warning given, remembered bounds) as
// at the start of a run.
void ResetHistoWindowsState();

class TFormHisto : public QMdiSubWindow, public THistogramView, public TDocumentBoundDialog {
    Q_OBJECT
public:
    explicit TFormHisto(QWidget* parent = nullptr, bool asStretchDialog = false);
    ~TFormHisto() override;

    // TDocumentWindow
    TVelmoDocument* Document() const override { return document_; }
    bool IsActiveWindow() const override;
    void BringToFront() override;
    void CloseWindow() override { close(); }
    // THistogramView
    void Refresh() override { RefreshHistogram(); }
    // TDocumentBoundDialog
    void ForgetDocument(TVelmoDocument& document) override { CloseIfDocument(document); }

    void SetDocument(TVelmoDocument* document) { document_ = document; }
    void CloseIfDocument(const TVelmoDocument& document);
    void RefreshHistogram();
    // The stretch dialog marks the value of the pixel under the image window's mouse.
    void MarkValue(double value);
    void FormShow();
    void SetStretchMode(bool stretch);

    void GetData();
    void RefreshLevels();
    void UpdateTracks();
    void ApplyTracks();
    void DrawHistogram();
    void UpdateCountLabel();

    // The bottom row; right is the right half of a two-way button.
    void ButBitClick(bool right);
    void ButLumClick(bool right);
    void ButCntrClick(bool right);
    void ButExpClick(bool right);
    void ButEquClick() { ToggleType(dtEqualize); }
    void ButGauClick() { ToggleType(dtGaussEqualize); }
    void ButCurveClick();
    void ButSplitClick();
    void LabValClick();
    void EdRangeIncDecClick(bool up);
    // A track moved by the user (it has the focus while dragged).
    void TrackMoved(bool upper, int position);

    void ButApplyClick();
    void ButOKClick();
    void ButCaClick();
    void Apply1Click();

    // Files; the dialogs ask for the names.
    void SaveTransferFunction();
    void LoadTransferFunction();
    void SaveHistogramText();
    void CopyTransferFunction();
    void CopyPicture();
    // The same without the dialogs; false when the file could not be written or read.
    [[nodiscard]] bool SaveTransferFunctionTo(const std::string& fileName);
    bool LoadTransferFunctionFrom(const std::string& fileName);
    [[nodiscard]] bool SaveHistogramTextTo(const std::string& fileName);

    // Mouse in the histogram panel, in panel coordinates.
    void PanelMouseDown(Qt::MouseButton button, int x, int y);
    void PanelMouseMove(int x, int y);
    void PanelMouseUp();

    THistoView View() const { return {start_, width_}; }
    void SetView(THistoView view);
    const TImageHistograms& Histograms() const { return histograms_; }
    const TBitmap& Picture() const { return picture_; }
    bool StretchMode() const { return stretchMode_; }
    bool StretchApplied() const { return stretchApplied_; }
    int MarkerColumnShown() const { return markerColumn_; }
    QSlider* TBMin() const { return tbMin_; }
    QSlider* TBMax() const { return tbMax_; }
    QWidget* PnHist() const { return pnHist_; }
    QLabel* LabVal() const { return labVal_; }
    QLabel* LabCount() const { return labCount_; }
    QLabel* ExpCaption() const { return expCaption_; }
    QLabel* BitCaption() const { return bitCaption_; }
    TNumEdit* EdRange() const { return edRange_; }
    QPushButton* ButOK() const { return butOK_; }
    QToolButton* ButSplit() const { return butSplit_; }
    QMenu* PopupMenu() const { return popupMenu_; }
    void SetClientSize(int width, int height);
    // The design client size, or the size the last histogram window had; after placing.
    void SetStartSize();

protected:
    void closeEvent(QCloseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildBottomRow();
    void BuildMenu();
    void LayoutPanels();
    void DrawCurve();
    void DrawCurvePoint(int x, int y);
    void PaintPanel();
    void UpdateBitLabel();
    void UpdateTypeLabel();
    void ToggleType(int type);
    void CurvePointsClick(bool right);
    // SetVisualization, the other views told with the guard set, the tracks and picture redrawn.
    void LevelsChanged(int type, float low, float high);
    void ShowReadout(double value);
    void ClearMarker();
    void SaveDisplay();
    void RestoreDisplay(TQImage& image) const;
    int PanelColumns() const;

    TVelmoDocument* document_ = nullptr;
    TImageHistograms histograms_;
    TBitmap picture_;
    int rememberedType_ = 0;
    int trackMax_ = 20000;
    int dragStartX_ = 0;
    int dragStartY_ = 0;
    int dragMode_ = 0;
    double width_ = 256;
    double start_ = 0;
    THistoView savedView_;
    int pointX_[4] = {};
    int pointY_[4] = {};
    TVisuCurve savedCurve_;
    int64_t typedTick_ = 0;
    double readoutValue_ = 0;
    bool dragging_ = false;
    bool updatesEnabled_ = false;
    bool typeChanged_ = false;
    bool upperMoved_ = false;
    bool lowerMoved_ = false;
    bool splitRGB_ = false;
    bool closing_ = false;
    bool stretchMode_ = false;
    bool stretchApplied_ = false;
    bool refreshGuard_ = false;
    int markerColumn_ = -1;
    float savedLow_ = 0;
    float savedHigh_ = 0;
    int savedType_ = 0;
    TVisuCurve savedDisplayCurve_;

    QWidget* client_;
    QWidget* hiTopPanel_;
    QWidget* hiBotPanel_;
    QSlider* tbMax_;
    QSlider* tbMin_;
    QWidget* pnHist_;
    QLabel* bitCaption_;
    QLabel* expCaption_;
    QLabel* lumCaption_;
    QLabel* cntCaption_;
    QLabel* equCaption_;
    QLabel* gauCaption_;
    QLabel* curveCaption_;
    QLabel* rangeCaption_;
    TBiButton* butBit_;
    TBiButton* butLum_;
    TBiButton* butCntr_;
    TBiButton* butExp_;
    TSMyButton* butEqu_;
    TSMyButton* butGau_;
    TSMyButton* butCurve_;
    TBiButton* butCurvePoints_;
    TNumEdit* edRange_;
    QToolButton* butSplit_;
    QLabel* labVal_;
    QLabel* labCount_;
    QPushButton* butHe_;
    QPushButton* butApply_;
    QPushButton* butOK_;
    QPushButton* butCancel_;
    QMenu* popupMenu_;
    QAction* apply1_;
    QAction* copyTransfer1_;
};

// Opens the document's histogram window, or brings the open one to front; none does nothing.
TFormHisto* ShowHistogramView(TVelmoDocument* document);
// Opens the single stretch dialog for the document (closing one that is open).
TFormHisto* ShowHistogramStretch(TVelmoDocument* document);
// The stretch dialog while it exists.
TFormHisto* HistogramStretchDialog();
