#include "views/AnnotationRender.h"

#include "core/ImaFitsText.h"
#include "core/LibThreads.h"
#include "core/uPicture.h"
#include "views/controls/ControlPaint.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// The text alignments of the canvas, as a point of the text's cell.
enum class THorizontal { Left, Center, Right };
enum class TVertical { Top, Baseline, Bottom };

class TQtAnnotationFont : public TAnnotationFont {
public:
    QFont font;
};

// Sizes in points on a 96 dpi canvas; kept within what a text renderer can take from a file.
int FontPixelSize(int points) { return std::clamp(static_cast<int>(std::lround(points * 96.0 / 72.0)), 1, 4096); }

const QFont& AnnotationFont(const TAnnotation& a) {
    auto* cached = dynamic_cast<TQtAnnotationFont*>(a.Font.get());
    if (!cached) {
        auto made = std::make_unique<TQtAnnotationFont>();
        cached = made.get();
        a.Font = std::move(made);
    }
    QFont& font = cached->font;
    font.setFamily(QString::fromStdString(a.FontName));
    font.setPixelSize(FontPixelSize(a.FontSize));
    font.setBold(a.FontStyle == 1 || a.FontStyle == 3);
    font.setItalic(a.FontStyle == 2 || a.FontStyle == 3);
    return font;
}


void DrawLogo(const TAnnotation& a, TImg32& raster, float opacity) {
    const TAnnotRect& r = a.Rect;
    const TAnnotationLogo& logo = a.Logo;
    if (!logo.IsLoaded()) {
        raster.DrawGrayFrame(r.X1, r.X2, r.Y1, r.Y2, opacity);
        return;
    }
    const int cx = AnnotRectCenterX(r), cy = AnnotRectCenterY(r);
    const double margin = 1.0 + 2.0 * a.LineWidth;
    const double s = std::min((AnnotRectWidth(r) + margin) / logo.Picture.Width(),
                              (AnnotRectHeight(r) + margin) / logo.Picture.Height());
    const bool sse = UseSSE();
    if (s >= 1) DrawImg32(logo.Picture, raster, cx, cy, opacity, sse);
    else if (s > 0.4) DrawImg32Scaled(logo.Picture, raster, cx, cy, opacity, s, sse);
    else if (s > 0.2) DrawImg32Scaled(logo.Half, raster, cx, cy, opacity, s * 2, sse);
    else DrawImg32Scaled(logo.Quarter, raster, cx, cy, opacity, s * 4, sse);
}

void DrawFigure(const TAnnotation& a, TImg32& raster) {
    const float opacity = std::clamp(1.0f - static_cast<float>(a.Transparency) / 100.0f, 0.0f, 1.0f);
    const TAnnotRect& r = a.Rect;
    const uint32_t colour = a.ShapeColor;
    const int width = a.LineWidth;
    const int k = a.Kind;
    switch (k) {
    case akEllipse:
    case akCircle:
        DrawEllipseShape(InitEllipseShape(r.X1, r.Y1, r.X2, r.Y2, colour, width, k == akCircle), raster, opacity);
        break;
    case akArrow: DrawLineShape(InitLineShape(r.X1, r.Y1, r.X2, r.Y2, colour, width), raster, opacity); break;
    case akRuler:
        DrawRulerShape(InitRulerShape(r.X1, r.Y1, r.X2, r.Y2, colour, width, a.Sections), raster, opacity);
        break;
    case akTextBox:
        if (a.Transparency > 0) {
            const int alpha = std::clamp(static_cast<int>(std::nearbyint(a.Transparency / 100.0 * 256)), 0, 256);
            raster.FillRoundedRect(r.X1, r.X2, r.Y1, r.Y2, colour, alpha, width);
        }
        break;
    case akLogo: DrawLogo(a, raster, opacity); break;
    case akRectangle:
    case akSquare:
    case akCorners:
        DrawRectShape(InitRectShape(r.X1, r.Y1, r.X2, r.Y2, colour, width, k == akSquare, k == akCorners), raster,
                      opacity);
        break;
    case akCross:
    case akCrossV:
    case akCrossH:
    case akCrossNE:
    case akCrossSE:
    case akCrossSW:
    case akCrossNW: {
        const bool up = k == akCross || k == akCrossV || k == akCrossNE || k == akCrossNW;
        const bool down = k == akCross || k == akCrossV || k == akCrossSE || k == akCrossSW;
        const bool right = k == akCross || k == akCrossH || k == akCrossNE || k == akCrossSE;
        const bool left = k == akCross || k == akCrossH || k == akCrossSW || k == akCrossNW;
        DrawPointerShape(InitPointerShape(r.X1, r.Y1, r.X2, r.Y2, colour, width, up, down, right, left), raster,
                         opacity);
        break;
    }
    case akPoint:
        DrawDiscShape(InitDiscShape(static_cast<float>(AnnotRectCenterX(r)), static_cast<float>(AnnotRectCenterY(r)),
                                    colour, width),
                      raster, opacity);
        break;
    default: break;
    }
}

// One line written at (x, y) of the canvas, that point being the given spot of the text's cell.
void WriteLine(QPainter& canvas, int x, int y, THorizontal horizontal, TVertical vertical, const QString& text) {
    const QFontMetricsF metrics(canvas.font());
    double left = x;
    if (horizontal == THorizontal::Center) left -= metrics.horizontalAdvance(text) / 2;
    else if (horizontal == THorizontal::Right) left -= metrics.horizontalAdvance(text);
    double baseline = y;
    if (vertical == TVertical::Top) baseline += metrics.ascent();
    else if (vertical == TVertical::Bottom) baseline -= metrics.descent();
    canvas.drawText(QPointF(left, baseline), text);
}

QString BoxText(const std::string& text) {
    QString out = QString::fromStdString(text);
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return out;
}

} // namespace

std::string FlattenLineBreaks(std::string_view text) {
    std::string out(text);
    if (out.find('\r') == std::string::npos) return out;
    std::replace_if(out.begin(), out.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return out;
}

void DrawAnnotationTextBox(const TAnnotation& a, QPainter& canvas, const QRect& box, const QString& text) {
    int flags = Qt::TextWordWrap | Qt::AlignTop;
    if (a.TextPosition == tpCenter) flags |= Qt::AlignHCenter;
    else if (a.TextPosition == tpRight) flags |= Qt::AlignRight;
    else flags |= Qt::AlignLeft;
    // Canvas boxes are left, top inclusive and right, bottom exclusive.
    const int left = box.left(), top = box.top(), right = box.left() + box.width(), bottom = box.top() + box.height();
    int textTop = top, textBottom = bottom;
    if (a.TextPosition != tpTop) {
        const QRectF measured = canvas.boundingRect(QRectF(left, top, right - left, bottom - top), flags, text);
        const int measuredBottom = top + static_cast<int>(std::ceil(measured.height()));
        if (measuredBottom < bottom) {
            const int shift = (bottom - measuredBottom) / (a.TextPosition == tpDown ? 1 : 2);
            textTop += shift;
            textBottom = measuredBottom + shift;
        }
    }
    canvas.drawText(QRectF(left, textTop, right - left, textBottom - textTop), flags, text);
}

void PaintAnnotationText(const TAnnotation& a, const TImg32& raster, QPainter& canvas, const TFitsStrings* header) {
    if (a.TextPosition == tpNone) return;
    canvas.setFont(AnnotationFont(a));
    canvas.setPen(RgbToQColor(a.TextColor));
    const std::string text = header ? ExpandHeaderKeys(*header, a.Text) : a.Text;
    const TAnnotRect& r = a.Rect;
    const int H = raster.Height();
    const int cx = AnnotRectCenterX(r);
    const int b = H + a.FontSize / 2 - AnnotRectCenterY(r) - 1;
    if (a.Kind == akTextBox) {
        const int x1 = std::min(r.X1, r.X2), x2 = std::max(r.X1, r.X2);
        const int top = H - std::max(r.Y1, r.Y2) - 1, bottom = H - std::min(r.Y1, r.Y2) - 1;
        DrawAnnotationTextBox(a, canvas, QRect(x1, top, x2 - x1, bottom - top), BoxText(text));
        return;
    }
    const int aboveY = H - std::max(r.Y1, r.Y2) - 5, belowY = H - std::min(r.Y1, r.Y2) + 3;
    int x = cx, y = b;
    THorizontal horizontal = THorizontal::Center;
    TVertical vertical = TVertical::Baseline;
    switch (a.TextPosition) {
    case tpTop: y = aboveY, vertical = TVertical::Bottom; break;
    case tpDown: y = belowY, vertical = TVertical::Top; break;
    case tpLeft: x = std::min(r.X1, r.X2) - 12, horizontal = THorizontal::Right; break;
    case tpRight: x = std::max(r.X1, r.X2) + 12, horizontal = THorizontal::Left; break;
    case tpCenter:
        if (a.Kind == akArrow) {
            x = r.X1;
            y = H - r.Y1 - 1 + (r.Y1 < r.Y2 ? 4 : -4);
            vertical = r.Y1 < r.Y2 ? TVertical::Top : TVertical::Bottom;
        } else if (a.Kind == akCrossV) {
            x = (std::min(r.X1, r.X2) + cx - 12) / 2;
            horizontal = THorizontal::Right;
        } else if (a.Kind == akCrossH || a.Kind == akCrossSE || a.Kind == akCrossSW) {
            y = (aboveY + b) / 2;
            vertical = TVertical::Bottom;
        } else if (a.Kind == akCrossNE || a.Kind == akCrossNW) {
            y = (belowY + b) / 2;
            vertical = TVertical::Top;
        }
        break;
    default: break;
    }
    WriteLine(canvas, x, y, horizontal, vertical, QString::fromStdString(FlattenLineBreaks(text)));
}

void PaintAnnotation(const TAnnotation& a, TImg32& raster, QPainter& canvas, const TFitsStrings* header) {
    if (!raster.HasBitmap()) return;
    DrawFigure(a, raster);
    PaintAnnotationText(a, raster, canvas, header);
}

void DrawSelectionFrame(const TAnnotation& a, TImg32& raster) {
    const TAnnotRect& r = a.Rect;
    DrawCornerMarks(InitCornerMarks(r.X1, r.Y1, r.X2, r.Y2, 0xE0E0E0, 0x202020), raster);
}

void RenderAnnotations(const TAnnotationList& list, TBitmap& bitmap, const TFitsStrings* header) {
    TImg32 raster(true);
    raster.AttachBitmap(bitmap);
    if (!raster.IsAllocated()) return;
    const TAnnotation* selected = nullptr;
    {
        QImage image(bitmap.Row(0), raster.Width(), raster.Height(), static_cast<qsizetype>(bitmap.Stride()),
                     QImage::Format_RGB32);
        QPainter canvas(&image);
        canvas.setRenderHint(QPainter::TextAntialiasing);
        canvas.setTransform(QTransform(1, 0, 0, -1, 0, raster.Height()));
        for (int i = 0; i < list.Count(); ++i) {
            const TAnnotation& a = *list.Item(i);
            PaintAnnotation(a, raster, canvas, header);
            if (a.Selected) selected = &a;
        }
    }
    if (selected) DrawSelectionFrame(*selected, raster);
}
