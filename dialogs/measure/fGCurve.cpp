#include "dialogs/measure/fGCurve.h"

#include "core/ImaBW.h"
#include "core/LibBitmap.h"
#include "core/LibSafeFile.h"
#include "core/LibUiHooks.h"
#include "core/uBmpMng.h"
#include "dialogs/measure/GrowthCurveRules.h"
#include "dialogs/measure/fTexEdit.h"
#include "views/DocumentServices.h"
#include "views/controls/ControlPaint.h"
#include "views/controls/FCLang.h"
#include "views/controls/HelpKey.h"
#include "views/fGraph.h"
#include "views/controls/ToolWindows.h"

#include <QChart>
#include <QChartView>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLineSeries>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValueAxis>

#include <optional>

namespace {
constexpr int kHelpGrowthCurve = 720;
constexpr int kDataPage = 2;


// The size of the last window, given to every new one.
std::optional<QSize>& RememberedSize() {
    static std::optional<QSize> size;
    return size;
}

// Ticks 1, 2 or 5 times a power of ten apart, so that the labels stay few enough to read.
void ShowMagnitudeTicks(QValueAxis& axis, double low, double high) {
    const double step = GrowthCurveTickStep(low, high);
    axis.setTickInterval(step);
    axis.setLabelFormat(QString("%.%1f").arg(GrowthCurveTickDecimals(step)));
}

QValueAxis* NewAxis() {
    auto* axis = new QValueAxis;
    axis->setGridLineColor(BgrToQColor(0xC0C0C0));
    return axis;
}
} // namespace

TFormGrowCurve::TFormGrowCurve(QWidget* parent)
    : QWidget(parent, kToolWindowFlags), pages_(new QTabWidget(this)), memo_(new QPlainTextEdit) {
    setObjectName("FormGrowCurve");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(TranslateQString("Growth curve"));
    pages_->setObjectName("PG1");
    views_[0] = AddChart("Magnitude");
    views_[1] = AddChart("S/N");
    memo_->setObjectName("Memo1");
    memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo_->setFont(QFont("Courier New", 9));
    pages_->addTab(memo_, TranslateQString("Data"));

    auto* side = new QVBoxLayout;
    const auto button = [this, side](const char* name, const char* hint, QStyle::StandardPixmap icon, auto click) {
        auto* b = new QToolButton(this);
        b->setObjectName(name);
        b->setToolTip(TranslateQString(hint));
        b->setIcon(style()->standardIcon(icon));
        connect(b, &QToolButton::clicked, this, click);
        side->addWidget(b);
    };
    button("ButSave", "Save", QStyle::SP_DialogSaveButton, [this] { ButSaveClick(); });
    button("ButCopy", "Copy to clipboard", QStyle::SP_FileDialogDetailedView, [this] { ButCopyClick(); });
    button("ButPrint", "Print", QStyle::SP_FileIcon, [this] { ButPrintClick(); });
    button("ButHelp", "Help", QStyle::SP_DialogHelpButton, [] { ShowHelpContext(kHelpGrowthCurve); });
    SetHelpContext(*this, kHelpGrowthCurve);
    side->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(pages_, 1);
    layout->addLayout(side);
    resize(RememberedSize().value_or(QSize(480, 360)));
}

QChartView* TFormGrowCurve::AddChart(const char* page) {
    const int index = pages_->count();
    auto* chart = new QChart;
    chart->legend()->hide();
    auto* bottom = NewAxis();
    auto* left = NewAxis();
    if (index == 0) {
        // Brighter stars higher; the tick step follows the range (ShowCurve).
        left->setReverse(true);
        left->setTickType(QValueAxis::TicksDynamic);
        left->setTickAnchor(0);
        left->setTickInterval(0.1);
    }
    chart->addAxis(bottom, Qt::AlignBottom);
    chart->addAxis(left, Qt::AlignLeft);
    for (int i = 0; i < kGrowthCurveSeries; ++i) {
        auto* series = new QLineSeries;
        series->setColor(BgrToQColor(GrowthCurveColour(i)));
        chart->addSeries(series);
        series->attachAxis(bottom);
        series->attachAxis(left);
        series_[index].push_back(series);
    }
    charts_[index] = chart;
    auto* view = new QChartView(chart);
    view->setRenderHint(QPainter::Antialiasing);
    pages_->addTab(view, TranslateQString(page));
    return view;
}

void TFormGrowCurve::ShowCurve(const TBWImage& table) {
    charts_[0]->setTitle(TranslateQString("Magnitude"));
    charts_[1]->setTitle(TranslateQString("S/N Ratio"));
    QStringList text;
    for (const std::string& line : GrowthCurveLines(table)) text << QString::fromStdString(line);
    memo_->setPlainText(text.join('\n'));
    const TGrowthCurveCharts points = GrowthCurvePoints(table);
    const std::array<std::vector<TCurvePoint>, kGrowthCurveSeries>* lines[2] = {&points.Magnitude, &points.SignalToNoise};
    for (int chart = 0; chart < 2; ++chart) {
        double low = 0, high = 0;
        bool any = false;
        for (int i = 0; i < kGrowthCurveSeries; ++i) {
            QList<QPointF> curve;
            for (const TCurvePoint& p : (*lines[chart])[i]) {
                curve.append(QPointF(p.X, p.Y));
                low = any ? std::min(low, p.Y) : p.Y;
                high = any ? std::max(high, p.Y) : p.Y;
                any = true;
            }
            series_[chart][i]->replace(curve);
        }
        const QList<QAbstractAxis*> axes = charts_[chart]->axes();
        axes[0]->setRange(0, std::max(1, table.Width() / 3) + 1);
        if (!any) continue;
        axes[1]->setRange(low - 0.05, high + 0.05);
        if (chart == 0) ShowMagnitudeTicks(*static_cast<QValueAxis*>(axes[1]), low - 0.05, high + 0.05);
    }
}

TBitmap TFormGrowCurve::ChartBitmap(int page) const { return BitmapOfImage(views_[page]->grab().toImage()); }

void TFormGrowCurve::ButSaveClick() {
    TFileDialogs* files = DocumentServices().Files;
    if (files == nullptr) return;
    const int page = pages_->currentIndex();
    const bool text = page == kDataPage;
    std::string name;
    if (!files->ExecuteSave("", text ? "txt" : "bmp", "", text ? "Text file *.txt|*.txt" : "Windows BMP  *.bmp|*.bmp",
                            name))
        return;
    const bool written = text ? WriteFileReplacing(name, memo_->toPlainText().toStdString() + "\n")
                              : SaveBitmapAsBmp(ChartBitmap(page), name, true);
    if (!written) ShowWriteError();
}

void TFormGrowCurve::ButCopyClick() {
    const int page = pages_->currentIndex();
    if (page != kDataPage) {
        ClipboardSetBitmap(ChartBitmap(page));
        return;
    }
    QTextCursor selection = memo_->textCursor();
    if (selection.hasSelection()) {
        ClipboardSetText(selection.selectedText().replace(QChar::ParagraphSeparator, '\n').toStdString());
        return;
    }
    ClipboardSetText(memo_->toPlainText().toStdString());
    selection.clearSelection();
    memo_->setTextCursor(selection);
}

void TFormGrowCurve::ButPrintClick() {
    const int page = pages_->currentIndex();
    const std::string title = windowTitle().toStdString();
    if (page == kDataPage) {
        std::vector<std::string> lines;
        for (const QString& line : memo_->toPlainText().split('\n')) lines.push_back(line.toStdString());
        PrintLinesWithDialog(title, lines);
        return;
    }
    TPrintService* printing = DocumentServices().Printing;
    if (printing == nullptr) return;
    QChartView* view = views_[page];
    printing->PrintPage(title, [view](QPainter& canvas, int width, int height) {
        view->render(&canvas, QRectF(0, 0, width, height));
    });
}

void TFormGrowCurve::RememberSize() const { RememberedSize() = size(); }

void TFormGrowCurve::closeEvent(QCloseEvent* event) {
    RememberSize();
    QWidget::closeEvent(event);
}

void TFormGrowCurve::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && !isActiveWindow()) RememberSize();
    QWidget::changeEvent(event);
}
