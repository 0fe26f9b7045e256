#pragma once
// The growth-curve window: magnitude and S/N of the stars against the aperture radius as two
// charts and a text table, with save, copy and print of the page shown. One window per call of the
// command; it stays on top and frees itself when closed.
#include <QWidget>

#include <string>
#include <vector>

class QChart;
class QChartView;
class QLineSeries;
class QPlainTextEdit;
class QTabWidget;
class QToolButton;
class TBitmap;
class TBWImage;

class TFormGrowCurve : public QWidget {
public:
    explicit TFormGrowCurve(QWidget* parent = nullptr);

    void ShowCurve(const TBWImage& table);

    void ButSaveClick();
    void ButCopyClick();
    void ButPrintClick();

    QTabWidget* PG1() const { return pages_; }
    QChart* Chart(int page) const { return charts_[page]; }
    QPlainTextEdit* Memo1() const { return memo_; }
    // The chart of that page as drawn now.
    TBitmap ChartBitmap(int page) const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QChartView* AddChart(const char* page);
    void RememberSize() const;

    QTabWidget* pages_;
    QChart* charts_[2]{};
    QChartView* views_[2]{};
    std::vector<QLineSeries*> series_[2];
    QPlainTextEdit* memo_;
};
