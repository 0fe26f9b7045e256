#pragma once
// The "Star atlas": a stay-on-top tool window, one at a time, that shows the chart of its
// TChartView with the catalogue and display buttons, the time bar, the error label and the
// status line.
#include "atlas/uAtlasNavigation.h"
#include "atlas/uChartView.h"
#include "views/DocumentServices.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class QFrame;
class QLabel;
class QPainter;
class QToolButton;
class TCatalogDownload;

class TFormChart : public QWidget, public TDocumentBoundDialog, public TStarAtlasSteps {
    Q_OBJECT
public:
    // The download (none: the online catalogue answers "No internet connection") outlives the window.
    explicit TFormChart(TCatalogDownload* download, QWidget* parent = nullptr,
                        TChartProviderMaker maker = MakeChartProviders);
    ~TFormChart() override;

    // TStarAtlasSteps
    void FreeProviders() override { view_.FreeProviders(); }
    void CreateProviders() override;
    void AssignProviderOptions() override { view_.AssignProviderOptions(); }
    void RefreshView() override { view_.RefreshView(); }
    void RenderChart() override;
    // TDocumentBoundDialog
    void ForgetDocument(TVelmoDocument& document) override;

    // Centre and field in degrees; a field of 0 or less keeps the field.
    void SetView(double ra, double dec, double field) { view_.SetView(ra, dec, field); }
    // The position of a plug-in; a right ascension of 0 or more refreshes the view.
    void SetPluginPosition(double ra, double dec);
    bool SkyToScreen(double ra, double dec, int margin, int& x, int& y) const {
        return view_.SkyToScreen(ra, dec, margin, x, y);
    }
    void ScreenToSky(int x, int y, double& ra, double& dec) const { view_.ScreenToSky(x, y, ra, dec); }
    TVelmoDocument* MatchedDocument() const { return matched_; }
    void SetMatchedDocument(TVelmoDocument* document) { matched_ = document; }
    void SetPendingDocument(TVelmoDocument* document) { pending_ = document; }
    TVelmoDocument* PendingDocument() const { return pending_; }
    // The minor-planet table was computed again.
    void MPDoneEvent();

    TChartView& View() { return view_; }
    const TChartView& View() const { return view_; }
    QWidget* PBoxCh() const { return box_; }
    QLabel* LabError() const { return labError_; }
    QLabel* SBInfo() const { return sbInfo_; }
    QToolButton* Button(const char* name) const;
    bool TimeBarShown() const;
    void ButViewTimeClick();

    // Navigation, time, identification and printing.
    TChartNavigator& Navigator() { return navigator_; }
    // A press at x on a time button: "Now", "Set time" or a step of its minutes.
    void ButA1LMouseDown(QToolButton* button, int x);
    void ButFindClick();
    void ButMPClick();
    void ButManualClick();
    // The batch command asks without sender: star detection then runs without its dialog.
    void ButAutoClick(bool sender = true);
    void Print1Click();
    void PrintChart(QPainter& page, int width, int height) const;
    void StoreLastJD();
    // The chart date (UT); the minor planets follow it.
    void SetEpoch(double jd);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void BuildControls();
    void LayToolBar();
    int TimeBarBottom() const;
    void FormResize();
    void ShowViewState();
    void ButDisplay1Click();
    void ButDisplay2Click();
    std::vector<TChartStar> MatchedStars() const;
    void ConnectUserControls();
    void RecomputeMinorPlanets();
    void PBoxChMouseDown(QMouseEvent& event);
    void PBoxChMouseMove(QMouseEvent& event);
    void PBoxChMouseUp(QMouseEvent& event);
    // A click (not a drag) on the chart: identifies or skips an image star.
    void ChartClick(int x, int y);

    TChartView view_;
    QWidget* panel_ = nullptr;
    QWidget* box_ = nullptr;
    QFrame* bevelTime_ = nullptr;
    std::vector<QWidget*> timeBar_;
    QLabel* labError_ = nullptr;
    QLabel* sbInfo_ = nullptr;
    TVelmoDocument* matched_ = nullptr;
    TVelmoDocument* pending_ = nullptr;
    TChartNavigator navigator_{view_};
};

// The one window, created on first use; none before or after it.
TFormChart* StarAtlasWindow();
// Shows the window, created on first use, centred at RA, Dec (degrees) with its field kept. A
// negative RA is not given: the active image's centre, else the last centre of the atlas. A shown
// window is moved only to a given position, and only while it is visible and not minimised.
void ShowStarAtlas(double ra, double dec, TCatalogDownload* download, QWidget* parent);
