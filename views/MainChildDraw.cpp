// The repaint of the image window: the rendering, then the overlays, back to front.
#include "views/MainChild.h"

#include "core/LibNumeric.h"
#include "core/LibStartLog.h"
#include "core/uVelmorix.h"
#include "views/ImaPanel.h"
#include "views/MainChildClipboard.h"
#include "views/MainChildRules.h"
#include "views/MaskOutline.h"
#include "views/MaskOutlinePainter.h"
#include "views/MouseTools.h"
#include "views/VelmoDocument.h"
#include "views/controls/ControlPaint.h"

#include <QPainter>
#include <QTimer>

namespace {
constexpr uint32_t MarkPen = 0x0000FF;
constexpr uint32_t FlashBackground = 0x800000;

QPen ThinPen(uint32_t bgr) {
    QPen pen(BgrToQColor(bgr));
    pen.setCosmetic(true);
    pen.setWidth(0);
    // Lines leave out their end point, as the platform's lines do.
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

// A circle whose bounding box runs from (left, top) up to, not including, (right, bottom).
void DrawRing(QPainter& painter, int left, int top, int right, int bottom) {
    painter.drawEllipse(QRect(left, top, right - left - 1, bottom - top - 1));
}
} // namespace

void TMainChild::PaintView(QPainter& painter) {
    const QRect box = imPanel_->PaintBox()->rect();
    const bool smooth = Options().Image.ZoomAntialias && GetZoom() < 0;
    needDeleteFlash_ = false;
    if (foreignView_) {
        const TForeignView shown = std::move(*foreignView_);
        foreignView_.reset();
        if (!imPanel_->BlitBitmap(painter, shown.Bitmap, shown.DX, shown.DY, smooth))
            painter.fillRect(box, BgrToQColor(imPanel_->Color()));
        return;
    }
    const bool shown = document_ && (fullRaster_ ? imPanel_->BlitBitmap(painter, bmpImage_, 0, 0, smooth)
                                                 : imPanel_->ShowImage(painter, document_->Image(), smooth, renderStamp_));
    if (!shown) painter.fillRect(box, BgrToQColor(imPanel_->Color()));
    if (!document_) return;
    if (shown) MarkStartStep("picture");
    DrawMaskOutline(painter);
    DrawOverlays(painter);
    DrawStars(painter);
    if (document_->AstrometryEnabled()) PaintNorthEastMark(painter, document_->Image());
    if (flash_) {
        DrawFlashCross(painter, flash_->x, flash_->y);
        flash_.reset();
        needDeleteFlash_ = true;
    }
}

void TMainChild::RebuildMaskEdges() {
    const TQImage& image = document_->Image();
    const bool active = image.IsMasked();
    if (active && !timerMask_->isActive()) timerMask_->start();
    if (!active) timerMask_->stop();
    if (!active) return;
    if (!maskEdgePoints_) maskEdgePoints_ = std::make_unique<TEdgePoints>();
    maskEdgePoints_->Clear();
    maskEdgePoints_->Build(image.GetMask());
    if (!maskEdgeTracer_) maskEdgeTracer_ = std::make_unique<TEdgeTracer>();
}

void TMainChild::DrawMaskOutline(QPainter& painter) {
    TQMask& mask = document_->Image().GetMask();
    if (DocumentServices().MaskSmoothing || !mask.IsAllocated() || !Options().Run.MaskOutline) return;
    // A window that never saw the outline builds it even when the change was taken elsewhere.
    if (mask.TakeChanged() || !maskEdgePoints_) RebuildMaskEdges();
    if (!maskEdgePoints_ || !maskEdgeTracer_) return;
    const int scale = GetZoom48th();
    TDragPoint delta;
    if (const auto* move = dynamic_cast<const TDraggerMove*>(dragger_.get())) delta = DraggerDelta(*move);
    const int xOffset = scale * (delta.X - imPanel_->ScrollX()) / 48;
    const int bottom = (document_->Height() - delta.Y - imPanel_->ScrollY()) * scale / 48 - 1;
    const int boxWidth = imPanel_->PaintBox()->width();
    TEdgeTracer& tracer = *maskEdgeTracer_;
    tracer.Scale = scale;
    TPainterPolySink sink(painter);
    TPolyDrawer drawer(&sink);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setPen(ThinPen(0xFFFFFF));
    tracer.Pass = false;
    tracer.Draw(*maskEdgePoints_, drawer, boxWidth, bottom, xOffset);
    painter.setPen(ThinPen(0x000000));
    tracer.Pass = true;
    tracer.Draw(*maskEdgePoints_, drawer, boxWidth, bottom, xOffset);
    painter.restore();
}

void TMainChild::DrawMarkedPoints(QPainter& painter) {
    const int count = document_->Points().Count();
    if (count == 0) return;
    const int b = MarkArmLength(GetZoom());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    // The mark merges its inverse into the picture, visible on light and dark sky alike.
    painter.setCompositionMode(QPainter::RasterOp_NotSourceOrDestination);
    painter.setPen(ThinPen(MarkPen));
    for (int i = 0; i < count; ++i) {
        int x = 0, y = 0;
        if (!document_->GetMarkPixel(i, x, y)) continue;
        const TPanelPoint s = imPanel_->ImageToScreen(x, y);
        painter.drawLine(s.X - b, s.Y, s.X + b + 1, s.Y);
        painter.drawLine(s.X, s.Y - b, s.X, s.Y + b + 1);
    }
    painter.restore();
}

void TMainChild::DrawGrid(QPainter& painter) {
    const TImageOptions& options = Options().Image;
    const uint32_t first = RgbToBgr(static_cast<uint32_t>(options.GridColor));
    const uint32_t second = SubtractColors(first, 0x202020);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const QPen firstPen = ThinPen(first), secondPen = ThinPen(second);
    for (const TGridLine& line : GridLines(document_->Width(), document_->Height(), options.GridX, options.GridY)) {
        painter.setPen(line.First ? firstPen : secondPen);
        imPanel_->DrawLine(painter, line.X1, line.Y1, line.X2, line.Y2);
    }
    painter.restore();
}

void TMainChild::DrawOverlays(QPainter& painter) {
    DrawMarkedPoints(painter);
    if (Options().Run.ShowGrid) DrawGrid(painter);
    if (document_->HasPoints() && !dragger_) return;
    if (document_->HasRectSelection()) {
        const TRectEx& r = document_->SelectionRect();
        imPanel_->DrawImageFrame(painter, r.Left, r.Bottom, r.Right, r.Top, false, false);
    }
    if (document_->HasLineSelection()) {
        const TRectEx& l = document_->SelectionLine();
        imPanel_->DrawImageLine(painter, l.Left, l.Top, l.Right, l.Bottom, false);
    }
    // The rubber bands of a gesture are the panel's XOR shapes; the polygon fixed so far is ours.
    if (const auto* path = dynamic_cast<const TDraggerPath*>(dragger_.get())) {
        const TPathPoints& points = path->Points();
        for (int i = 1; i < points.Count(); ++i) {
            const TMaskPoint a = points.Data()[i - 1], b = points.Data()[i];
            imPanel_->DrawImageLine(painter, a.X, a.Y, b.X, b.Y, false);
        }
    }
    if (Options().Run.AltStarSearch) {
        painter.save();
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setPen(ThinPen(MarkPen));
        painter.drawLine(0, 0, 50, 50);
        painter.restore();
    }
}

void TMainChild::DrawStars(QPainter& painter) {
    const TStarList& stars = document_->Stars();
    if (stars.Count() == 0 || CompressStarsHideMarks()) return;
    if (const TStarsView* list = document_->StarsView(); list && !list->MarkStars()) return;
    const TStarOptions& options = Options().Star;
    const bool negative = document_->PaletteKind() == 1;
    const int level = GetZoom();
    const QSize box = imPanel_->PaintBox()->size();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setBrush(Qt::NoBrush);
    TPainterPolySink sink(painter);
    TPolyDrawer drawer(&sink);
    uint32_t penColour = 0xFFFFFFFF;
    // The drawer's pending segments take the pen they are flushed with.
    const auto usePen = [&](uint32_t colour) {
        if (colour == penColour) return;
        drawer.Flush();
        painter.setPen(ThinPen(colour));
        penColour = colour;
    };
    for (int i = 0; i < stars.Count(); ++i) {
        const TStarItem& star = stars[i];
        const bool centroid = star.Xc > 0 && star.Yc > 0;
        const TPanelPoint s = imPanel_->ImageToScreenF(centroid ? star.Xc : star.X, centroid ? star.Yc : star.Y);
        const TStarMark mark = StarMarkGeometry(star, s.X, s.Y, box.width(), box.height(), level,
                                                options.DrawRingsOnlyZoomed, options.DrawR2, options.DrawR3);
        if (!mark.Visible) continue;
        const TStarColors colours = StarMarkColors(star, negative);
        usePen(colours.Inner);
        const int x = mark.CentreX, y = mark.CentreY;
        if (mark.Strokes) {
            drawer.AddSegment(x - 3, y - 3, x - 6, y - 6);
            drawer.AddSegment(x - 3, y + 3, x - 6, y + 6);
            drawer.AddSegment(x + 3, y + 3, x + 6, y + 6);
            drawer.AddSegment(x + 3, y - 3, x + 6, y - 6);
            continue;
        }
        const int e = mark.Extra;
        int r = mark.InnerRadius;
        DrawRing(painter, x - r, y - r, x + r + e, y + r + e);
        if (mark.OuterRadii.empty()) continue;
        usePen(colours.Outer);
        for (int radius : mark.OuterRadii) {
            r = radius;
            DrawRing(painter, x - r, y - r, x + r + e, y + r + e);
        }
    }
    drawer.Flush();
    painter.restore();
}

void TMainChild::DrawFlashCross(QPainter& painter, int x, int y) {
    const TPanelPoint s = imPanel_->ImageToScreen(x, y);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    QPen pen = ThinPen(0xFFFFFF);
    pen.setDashPattern({1, 1});
    painter.setPen(pen);
    painter.setBackgroundMode(Qt::OpaqueMode);
    painter.setBackground(BgrToQColor(FlashBackground));
    painter.drawLine(s.X - 30, s.Y, s.X - 7, s.Y);
    painter.drawLine(s.X + 7, s.Y, s.X + 30, s.Y);
    painter.drawLine(s.X, s.Y - 30, s.X, s.Y - 7);
    painter.drawLine(s.X, s.Y + 7, s.X, s.Y + 30);
    painter.restore();
}
