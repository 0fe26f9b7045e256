#include "views/fStats.h"

#include "views/StatsReport.h"
#include "views/VelmoDocument.h"
#include "views/controls/ToolWindows.h"

#include <QFontDatabase>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <QTextDocument>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

TFormStats::TFormStats(QWidget* parent)
    : QWidget(parent, kToolWindowFlags), memo_(new QPlainTextEdit(this)) {
    setObjectName("Statistics");
    setAttribute(Qt::WA_DeleteOnClose);
    resize(334, 153);
    memo_->setObjectName("Memo1");
    memo_->setReadOnly(true);
    memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(memo_);
}

void TFormStats::Report(TVelmoDocument& document) {
    document_ = &document;
    const TStatsReport report = StatisticsReport(document);
    setWindowTitle(QString::fromStdString(report.Caption));
    QStringList lines;
    for (const std::string& line : report.Lines) lines << QString::fromStdString(line);
    memo_->setPlainText(lines.join('\n'));
    resize(width(), height() + 12 * report.ExtraLines);
    // Every line shows without scrolling, whatever the font's line height.
    const QFontMetrics metrics(memo_->font());
    const int frame = 2 * (memo_->frameWidth() + static_cast<int>(memo_->document()->documentMargin())) + 4;
    int widest = 0;
    for (const QString& line : lines) widest = std::max(widest, metrics.horizontalAdvance(line));
    resize(std::max(width(), widest + frame + memo_->verticalScrollBar()->sizeHint().width()),
           std::max(height(), static_cast<int>(lines.size()) * metrics.lineSpacing() + frame));
}

void TFormStats::BelongTo(QMdiSubWindow& imageWindow) {
    imageWindow_ = &imageWindow;
    connect(&imageWindow, &QObject::destroyed, this, &QWidget::close);
    if (const QMdiArea* area = imageWindow.mdiArea())
        connect(area, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* active) {
            // No active window at all: the program itself went to the background.
            if (active != nullptr) StayOnTop(active == imageWindow_);
        });
}

void TFormStats::StayOnTop(bool on) {
    if (windowFlags().testFlag(Qt::WindowStaysOnTopHint) == on) return;
    // Set on the shown window's handle: setting the widget's flags would hide it.
    overrideWindowFlags(windowFlags().setFlag(Qt::WindowStaysOnTopHint, on));
    if (QWindow* handle = windowHandle()) handle->setFlags(handle->flags().setFlag(Qt::WindowStaysOnTopHint, on));
    if (!isVisible()) return;
    if (on)
        raise();
    else
        lower(); // beneath the main window and the image now active
}

TFormStats* ShowStatisticsView(TVelmoDocument* document, QWidget* mainWindow) {
    if (!document) return nullptr;
    auto* window = new TFormStats(mainWindow);
    if (auto* image = dynamic_cast<QWidget*>(document->ImageView()); image && mainWindow)
        window->move(mainWindow->x() + image->x() + 70, mainWindow->y() + image->y() + 150);
    window->Report(*document);
    if (auto* imageWindow = dynamic_cast<QMdiSubWindow*>(document->ImageView())) window->BelongTo(*imageWindow);
    window->show();
    return window;
}
