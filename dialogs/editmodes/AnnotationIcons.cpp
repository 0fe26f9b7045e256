#include "dialogs/editmodes/AnnotationIcons.h"

#include "views/Annotation.h"

#include <QPainter>
#include <QPixmap>

#include <array>

namespace {
template <class TDraw> QIcon DrawnIcon(TDraw draw) {
    QPixmap picture(16, 16);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(40, 40, 120), 1.5));
    draw(painter);
    return QIcon(picture);
}

// The arms of the cross kinds: 1 vertical, 2 horizontal, 4 NE, 8 SE, 16 SW, 32 NW.
void DrawCross(QPainter& p, int arms) {
    if (arms & 1) p.drawLine(8, 2, 8, 14);
    if (arms & 2) p.drawLine(2, 8, 14, 8);
    if (arms & 4) p.drawLine(9, 7, 14, 2);
    if (arms & 8) p.drawLine(9, 9, 14, 14);
    if (arms & 16) p.drawLine(7, 9, 2, 14);
    if (arms & 32) p.drawLine(7, 7, 2, 2);
}
} // namespace

QIcon FigureIcon(int kind) {
    return DrawnIcon([kind](QPainter& p) {
        switch (kind) {
        case akEllipse: p.drawEllipse(1, 4, 14, 8); break;
        case akCircle: p.drawEllipse(2, 2, 12, 12); break;
        case akArrow:
            p.drawLine(2, 14, 14, 2);
            p.drawLine(14, 2, 8, 3);
            p.drawLine(14, 2, 13, 8);
            break;
        case akRuler:
            p.drawLine(1, 10, 15, 10);
            for (int x = 1; x <= 15; x += 7) p.drawLine(x, 6, x, 10);
            break;
        case akTextBox:
            p.drawRect(1, 3, 14, 10);
            p.drawText(QRect(1, 3, 14, 10), Qt::AlignCenter, "T");
            break;
        case akLogo: p.fillRect(3, 3, 10, 10, QColor(40, 40, 120)); break;
        case akRectangle: p.drawRect(1, 4, 14, 8); break;
        case akSquare: p.drawRect(2, 2, 12, 12); break;
        case akCorners:
            for (const auto& [x, y, dx, dy] : {std::array{2, 2, 1, 1}, {14, 2, -1, 1}, {2, 14, 1, -1}, {14, 14, -1, -1}}) {
                p.drawLine(x, y, x + 4 * dx, y);
                p.drawLine(x, y, x, y + 4 * dy);
            }
            break;
        case akCross: DrawCross(p, 3); break;
        case akCrossV: DrawCross(p, 1); break;
        case akCrossH: DrawCross(p, 2); break;
        case akCrossNE: DrawCross(p, 4); break;
        case akCrossSE: DrawCross(p, 8); break;
        case akCrossSW: DrawCross(p, 16); break;
        case akCrossNW: DrawCross(p, 32); break;
        case akPoint: p.drawEllipse(6, 6, 4, 4); break;
        default: break;
        }
    });
}

QIcon TextPositionIcon(int position) {
    return DrawnIcon([position](QPainter& p) {
        p.drawRect(4, 4, 8, 8);
        const QRect marks[] = {{6, 0, 4, 2}, {6, 14, 4, 2}, {0, 6, 2, 4}, {14, 6, 2, 4}, {7, 7, 2, 2}};
        if (position >= 0 && position < 5) p.fillRect(marks[position], QColor(200, 40, 40));
    });
}
