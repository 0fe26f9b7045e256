#include "atlas/qt/uAtlasPrint.h"

#include "atlas/qt/uPainterCanvas.h"
#include "atlas/uChartView.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

void PrintChart(QPainter& page, int pageWidth, int pageHeight, const TChartView& view) {
    const int penWidth = pageWidth > 4500 || pageHeight > 4500 ? 2 : 1;
    const int boxWidth = std::max(view.Width(), 1), boxHeight = std::max(view.Height(), 1);
    int width = pageWidth * 9 / 10, height = pageHeight * 9 / 10;
    if (double(width) / height > double(boxWidth) / boxHeight) width = height * boxWidth / boxHeight;
    else height = width * boxHeight / boxWidth;
    const int left = (pageWidth - width) / 2, top = (pageHeight - height) / 2;
    page.save();
    page.setPen(QPen(Qt::black, penWidth));
    page.setBrush(Qt::NoBrush);
    page.drawRect(left, top, width, height);
    page.setPen(QPen(Qt::white, penWidth));
    page.setBrush(Qt::black);

    TPainterCanvas canvas(page);
    const double scaleX = double(width) / boxWidth, scaleY = double(height) / boxHeight;
    const int unit = pageWidth * 90 / 75000 + 1;
    const TQChart& chart = view.Chart;
    const TSkyHit* hits = view.Hits();
    for (int i = 0; i < view.HitCount() && hits[i].Provider != nullptr; ++i) {
        TSkyItem item;
        hits[i].Provider->GetItem(hits[i].Index, item);
        const bool star = item.Kind == kSkyStar;
        int x = hits[i].X, y = hits[i].Y;
        if (x == -9999 && !view.SkyToScreen(item.RA, item.Dec, star ? 0 : width / 10, x, y)) continue;
        const int px = left + static_cast<int>(std::nearbyint(x * scaleX));
        const int py = top + static_cast<int>(std::nearbyint(y * scaleY));
        if (px < left || px > left + width || py < top || py > top + height) continue;
        if (star) {
            const double d = std::nearbyint((item.Magnitude + chart.SymbolScale) / 0.55) - 2 * view.BrightnessStep;
            PaintPrintedStar(canvas, px, py, unit, d);
        } else if (view.ShowsKind(item.Kind)) {
            TSymbolRequest request = view.SymbolRequest(item, px, py, height);
            request.Canvas = &canvas;
            request.Printer = true;
            PaintCatalogSymbol(request, view.Atlas());
        }
    }

    std::string text = view.ViewStatus();
    if (!view.TimeText().empty()) text += "      " + view.TimeText();
    QFont font = page.font();
    font.setPointSize(8);
    page.setFont(font);
    page.setPen(Qt::black);
    const QFontMetrics metrics(font, page.device());
    const QString line = QString::fromStdString(text);
    const int textY = std::max(top - 2 * metrics.height(), 4);
    page.drawText((pageWidth - metrics.horizontalAdvance(line)) / 2, textY + metrics.ascent(), line);
    page.restore();
}
