/*
 * Lets the user set levels and a curve for each colour channel and previews the outcome in the
 * view's bitmap, leaving the planes unchanged. Bind ties the three histograms to the document's
 * planes, and Unbind unties them after the modal loop. In between, mouse, track and wheel handlers
 * alter a histogram, redraw its panel and call Preview, which renders through the shared tables_.
 * Curves and levels outlive Unbind, so the caller can fetch them with ChannelCurve once the dialog
 * is confirmed. The flag ready_ keeps the handlers still while Bind sets things up.
 */
#include "dialogs/colour/fCurves.h"

#include "core/ImaColor.h"
#include "dialogs/colour/ColourPanelBox.h"
#include "views/FormHistoRules.h"
#include "views/MainChildRules.h"
#include "views/VelmoDocument.h"
#include "views/controls/FCBars.h"
#include "views/controls/FCLang.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {
// These fit the 41 pixels that LayoutCurvePanels leaves free: 4 above the panel, 1 below it and
// two tracks of 18. An area 200 high gives a panel of 159, and the low track runs from 182 to 200.
constexpr int kPanelTop = 4, kTrackHeight = 18;
constexpr const char* kPanelNames[3] = {"PBRed", "PBGre", "PBBlu"};
constexpr const char* kLetters[3] = {"R", "G", "B"};

TMXTrack* NewTrack(QWidget* parent, const QString& name, int tag, int value) {
    auto* track = new TMXTrack(parent);
    track->setObjectName(name);
    track->setProperty("channel", tag);
    track->SetMinValue(0);
    track->SetMaxValue(kCurveTrackMax);
    track->SetIncrement(2);
    track->SetValue(value);
    return track;
}

// Picks the keypad keys that are passed on to the document. The same digits and signs on the main
// keyboard do not count.
bool IsPanelKey(const QKeyEvent& event) {
    if (!(event.modifiers() & Qt::KeypadModifier)) return false;
    switch (event.key()) {
    case Qt::Key_2:
    case Qt::Key_4:
    case Qt::Key_6:
    case Qt::Key_8:
    case Qt::Key_Plus:
    case Qt::Key_Minus: return true;
    default: return false;
    }
}
} // namespace

// The histograms are listed in the order of TCurveChannel, because the channel's number also
// selects its panel and tracks.
TFormCurves::TFormCurves(QWidget* parent)
    : QDialog(parent), histograms_{THistogram(TCurveChannel::Red), THistogram(TCurveChannel::Green),
                                   THistogram(TCurveChannel::Blue)},
      panHist_(new QWidget(this)) {
    setObjectName("FormCurves");
    setWindowTitle("Color curves");
    setMinimumSize(501, 180);
    setSizeGripEnabled(true);
    panHist_->setObjectName("PanHist");
    // The panels follow the size of this inner widget, not of the dialog, so its resize events are
    // watched from here.
    panHist_->installEventFilter(this);
    for (int c = 0; c < 3; ++c) {
        // The handlers below capture this reference. That holds because it names an element of a
        // member array, which stays in place as long as the dialog does.
        THistogram& histogram = histograms_[c];
        panels_[c] = new TColourPanelBox(panHist_, kPanelNames[c]);
        panels_[c]->SetPicture(&histogram.Bitmap);
        panels_[c]->Pressed = [this, &histogram](QMouseEvent& e) { PanelPressed(histogram, e); };
        panels_[c]->Moved = [this, &histogram](QMouseEvent& e) { PanelMoved(histogram, e); };
        panels_[c]->Released = [this](QMouseEvent&) { PanelReleased(); };
        highTracks_[c] = NewTrack(panHist_, QString("TBMax") + kLetters[c], c, kCurveHighDefault);
        lowTracks_[c] = NewTrack(panHist_, QString("TBMin") + kLetters[c], c, kCurveLowDefault);
        connect(highTracks_[c], &TMXTrack::Change, this, [this, &histogram] { TrackMoved(histogram, false); });
        connect(lowTracks_[c], &TMXTrack::Change, this, [this, &histogram] { TrackMoved(histogram, true); });
    }
    const TColourButtons buttons = NewColourButtons(*this);
    butPrevious_ = buttons.Previous;
    connect(buttons.Ok, &QPushButton::clicked, this, &TFormCurves::ButOKClick);
    connect(buttons.Reset, &QPushButton::clicked, this, &TFormCurves::ButResetClick);
    connect(butPrevious_, &QPushButton::clicked, this, &TFormCurves::ButPreviousClick);
    auto* column = new QVBoxLayout(this);
    column->addWidget(panHist_, 1);
    column->addLayout(buttons.Row);
    resize(720, 300);
    (new TFCLang(this))->Translate();
}

TFormCurves::~TFormCurves() = default;

// Returns a copy of the curve with its levels; it remains usable after the dialog has closed,
// until the next Bind resets the channels.
TColorChannelCurve TFormCurves::ChannelCurve(TCurveChannel channel) const {
    const THistogram& histogram = histograms_[Index(channel)];
    return {histogram.Curve, histogram.Low, histogram.High};
}

bool TFormCurves::ShowColorCurves(TVelmoDocument& document, QWidget* owner) {
    if (!document.IsColor()) return false;
    Bind(document);
    if (owner != nullptr) move(owner->mapToGlobal(owner->rect().center()) - rect().center());
    const bool confirmed = exec() == QDialog::Accepted;
    Unbind();
    return confirmed;
}

void TFormCurves::Bind(TVelmoDocument& document) {
    ready_ = false;
    document_ = &document;
    TQImage& image = document.Image();
    // The planes must be known before LayOut, which samples them; Recompute skips a histogram
    // without one.
    for (THistogram& histogram : histograms_) histogram.Plane = &ChannelPlane(image, Index(histogram.Channel));
    ResetChannels();
    // Forces the pending layout through, so that LayOut reads the real size of the panel area even
    // before the dialog is first shown.
    layout()->activate();
    LayOut();
    // The unselected part of a masked image keeps its usual look in the preview.
    if (image.IsMasked() && normal_.SetSize(image.GetWidth(), image.GetHeight(), TPixelFormat::pf32bit))
        image.RenderToBitmap(normal_);
    ready_ = true;
}

void TFormCurves::Unbind() {
    ready_ = false;
    dragged_ = nullptr;
    windowDrag_.Release();
    // Shrinks the image-sized bitmap so that its memory is not held while the dialog is closed.
    normal_.SetSize(16, 16, TPixelFormat::pf32bit);
    // The planes belong to the document, so the pointers must not survive it. Curve, Low and High
    // stay for ChannelCurve.
    for (THistogram& histogram : histograms_) histogram.Plane = nullptr;
    document_ = nullptr;
}

// Fills red from the document's display settings and copies it to the other two. The copy includes
// red's counts, so the caller has to resample each channel afterwards, as LayOut and ButResetClick
// do.
void TFormCurves::ResetChannels() {
    THistogram& red = Histogram(TCurveChannel::Red);
    red.Low = document_->VisualLow();
    red.High = document_->VisualHigh();
    red.Window = WindowAroundLevels(red.Low, red.High);
    for (int c = 0; c < 3; ++c) {
        highTracks_[c]->SetValue(kCurveHighDefault);
        lowTracks_[c]->SetValue(kCurveLowDefault);
    }
    const int mode = document_->VisualMode();
    // A curve drawn by the user is stored with the image; the other display modes are turned into
    // an equivalent starting curve.
    red.Curve = mode == dtUserCurve ? document_->Image().Visu().Curve : CurvePreset(mode);
    red.Assign(Histogram(TCurveChannel::Green));
    red.Assign(Histogram(TCurveChannel::Blue));
    // Until a curve is edited the channels show through the document's own table, so the preview
    // is the image as the window shows it.
    for (const THistogram& histogram : histograms_) tables_.Take(histogram, document_->Image().Visu().ByteTable());
}

// Places panels and tracks, then samples and draws each channel. An area 702 wide gives panels of
// (702 - 42) / 3 = 220 at x = 9, 241 and 473, with tracks of 226 starting 3 pixels further left.
void TFormCurves::LayOut() {
    layout_ = LayoutCurvePanels(panHist_->width(), panHist_->height());
    const int a = layout_.PanelWidth, h = layout_.PanelHeight;
    for (int c = 0; c < 3; ++c) {
        const int x = layout_.PanelX[c];
        panels_[c]->setGeometry(x, kPanelTop, std::max(a, 1), std::max(h, 1));
        highTracks_[c]->setGeometry(x - 3, kPanelTop + h + 1, a + 6, kTrackHeight);
        lowTracks_[c]->setGeometry(x - 3, kPanelTop + h + 1 + kTrackHeight, a + 6, kTrackHeight);
        THistogram& histogram = histograms_[c];
        // In a tiny area the bitmap keeps its former size; DrawPanel notices the mismatch and
        // draws nothing.
        if (a > 3 && h > 3) histogram.Bitmap.SetSize(a, h, TPixelFormat::pf32bit);
        Recompute(histogram);
        DrawPanel(histogram);
    }
}

void TFormCurves::Recompute(THistogram& histogram) {
    // The outermost two pixels of the width carry no bars, hence the 2 fewer columns.
    if (histogram.Plane != nullptr) SampleWindow(*histogram.Plane, histogram.Window, layout_.PanelWidth - 2, histogram.Counts);
}

void TFormCurves::DrawPanel(THistogram& histogram) {
    TBitmap& panel = histogram.Bitmap;
    if (document_ == nullptr || panel.Width() != layout_.PanelWidth || panel.Height() != layout_.PanelHeight) return;
    const std::vector<TScaleTick> ticks = CurvesScale(histogram.Window, panel.Width());
    DrawCurvesBackground(panel, histogram.Channel, ticks);
    WriteScaleLabels(panel, ticks, panel.Height() / 8, 8, 0x607070);
    DrawCurvesBars(panel, histogram.Counts, document_->Image().GetPixelCount());
    // The curve comes after the bars so that it lies on top, and the glyphs come last because they
    // are added onto what is already drawn.
    DrawCurve(histogram);
    AddSpotGlyphs(panel, layout_);
    panels_[Index(histogram.Channel)]->update();
}

void TFormCurves::CurveChanged(THistogram& histogram) {
    DrawPanel(histogram);
    // The table depends on the curve, so it has to be rebuilt before the preview uses it.
    tables_.Build(histogram);
    Preview();
}

void TFormCurves::Preview() {
    if (document_ == nullptr) return;
    // Without a view bitmap there is nothing to render into, and the view is merely redrawn.
    if (TBitmap* view = document_->ViewBitmap())
        RenderCurvesPreview(document_->Image(),
                            {&Histogram(TCurveChannel::Red), &Histogram(TCurveChannel::Green),
                             &Histogram(TCurveChannel::Blue)},
                            tables_, *view, &normal_);
    document_->RedrawView();
}

// Ignores changes made during Bind or while the dialog is hidden. Moving a level leaves the
// channel's table alone, because the preview applies levels and table separately; that is why
// Build is not called.
void TFormCurves::TrackMoved(THistogram& histogram, bool lowMoved) {
    if (!ready_ || !isVisible()) return;
    const int c = Index(histogram.Channel);
    int low = lowTracks_[c]->Value(), high = highTracks_[c]->Value();
    MoveCurveTrack(lowMoved, low, high, histogram);
    lowTracks_[c]->SetValue(low);
    highTracks_[c]->SetValue(high);
    DrawPanel(histogram);
    Preview();
}

// Tries the targets in order: the add and remove spots, then a handle, then the window. The first
// match wins, so a handle lying under a spot cannot be grabbed there.
void TFormCurves::PanelPressed(THistogram& histogram, QMouseEvent& event) {
    if (event.button() != Qt::LeftButton || !ready_) return;
    const QPoint at = event.position().toPoint();
    if (NearSpot(layout_.AddSpot, at.x(), at.y()) || NearSpot(layout_.RemoveSpot, at.x(), at.y())) {
        if (NearSpot(layout_.AddSpot, at.x(), at.y())) AddCurvePoint(histogram.Curve);
        else RemoveCurvePoint(histogram.Curve);
        CurveChanged(histogram);
        return;
    }
    pressAt_ = at;
    // The reach here is 4 pixels, while the test further down uses 7. A press 6 pixels beside a
    // handle thus neither grabs it nor starts a window drag.
    const int point = HandleAt(histogram, at.x(), at.y(), kHandleReach);
    if (point >= 0) {
        dragged_ = &histogram;
        dragPoint_ = point;
        // The point's place at the press is kept and each move is measured from it, so rounding
        // does not build up along the drag.
        pointX0_ = histogram.Curve.X[point];
        pointY0_ = histogram.Curve.Y[point];
        return;
    }
    // Near a handle but not on it: nothing, so a near miss never pans the window.
    if (HandleAt(histogram, at.x(), at.y(), kSpotReach) >= 0) return;
    dragged_ = &histogram;
    // A negative point tells PanelMoved that the window is being dragged and not a handle.
    dragPoint_ = -1;
    low0_ = histogram.Low;
    high0_ = histogram.High;
    windowDrag_.Press(at.x(), at.y(), histogram.Window);
    panels_[Index(histogram.Channel)]->setCursor(Qt::PointingHandCursor);
}

void TFormCurves::PanelMoved(THistogram& histogram, QMouseEvent& event) {
    const QPoint at = event.position().toPoint();
    TColourPanelBox* panel = panels_[Index(histogram.Channel)];
    // With no drag going on in this panel, the move just picks the cursor, with a hover reach of 3
    // pixels on handles.
    if (dragged_ != &histogram) {
        const bool overSomething = HandleAt(histogram, at.x(), at.y(), kHandleHover) >= 0 ||
                                   NearSpot(layout_.AddSpot, at.x(), at.y()) ||
                                   NearSpot(layout_.RemoveSpot, at.x(), at.y());
        panel->setCursor(overSomething ? Qt::PointingHandCursor : Qt::ArrowCursor);
        return;
    }
    if (dragPoint_ >= 0) {
        DragCurvePoint(histogram.Curve, dragPoint_, pointX0_, pointY0_, at.x() - pressAt_.x(), at.y() - pressAt_.y(),
                       panel->width(), panel->height());
        CurveChanged(histogram);
        return;
    }
    if (!windowDrag_.Move(at.x(), at.y(), panel->width(), panel->height(), histogram.Window)) return;
    const int c = Index(histogram.Channel);
    // Panning carries the levels along, so the tracks can stay put: if the start moves from 0 to
    // 50, a low level of 100 becomes 150. The shift is taken from the window saved at the press,
    // not from the last move.
    if (windowDrag_.Panning()) {
        const double shift = histogram.Window.Start - windowDrag_.Saved().Start;
        histogram.Low = static_cast<float>(low0_ + shift);
        histogram.High = static_cast<float>(high0_ + shift);
    } else {
        // When the range changes the levels stay and the tracks follow. A level of 200 in a window
        // from 0 with range 1000 sits at track 200; with range 500 it sits at 400.
        lowTracks_[c]->SetValue(TrackPosition(histogram.Low, histogram.Window.Start, histogram.Window.Range, kCurveTrackMax));
        highTracks_[c]->SetValue(TrackPosition(histogram.High, histogram.Window.Start, histogram.Window.Range, kCurveTrackMax));
    }
    Recompute(histogram);
    DrawPanel(histogram);
    Preview();
}

void TFormCurves::PanelReleased() {
    // No drag is active after a press on a spot or near a handle, so the pointer may be null here.
    if (dragged_ != nullptr) panels_[Index(dragged_->Channel)]->setCursor(Qt::ArrowCursor);
    dragged_ = nullptr;
    dragPoint_ = -1;
    windowDrag_.Release();
}

void TFormCurves::ButOKClick() {
    butPrevious_->setVisible(true);
    // Remembers the curves but not the levels, which belong to the display of one document.
    for (int c = 0; c < 3; ++c) remembered_[c] = histograms_[c].Curve;
    accept();
}

void TFormCurves::ButResetClick() {
    if (document_ == nullptr) return;
    ResetChannels();
    for (THistogram& histogram : histograms_) {
        // Resetting puts the window back as well, so the counts have to be taken again before
        // drawing.
        Recompute(histogram);
        DrawPanel(histogram);
    }
    Preview();
}

// Brings back the curves of the last OK while levels, tracks and window stay. The window being
// unchanged, the counts still hold and are not resampled, but each table must be rebuilt for its
// new curve.
void TFormCurves::ButPreviousClick() {
    if (document_ == nullptr) return;
    for (int c = 0; c < 3; ++c) {
        histograms_[c].Curve = remembered_[c];
        DrawPanel(histograms_[c]);
        tables_.Build(histograms_[c]);
    }
    Preview();
}

void TFormCurves::keyPressEvent(QKeyEvent* event) {
    if (document_ != nullptr && IsPanelKey(*event)) {
        document_->SendKey(KeyCodeOf(event->key(), true), 0);
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFormCurves::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    if (delta == 0 || !ready_) return;
    // A small turn still counts as one notch: 30 gives 1, -30 gives -1 and 240 gives 2, which
    // lifts a high track from 875 to 915 without Ctrl.
    const int notches = delta > 0 ? std::max(1, delta / 120) : std::min(-1, delta / 120);
    const bool lowTracks = (event->modifiers() & Qt::ShiftModifier) || (event->buttons() & Qt::MiddleButton);
    const bool ctrl = (event->modifiers() & Qt::ControlModifier) != 0;
    // The three channels move together, each from its own position. One whose track cannot move
    // any further is skipped while the others go on.
    for (int c = 0; c < 3; ++c) {
        int low = lowTracks_[c]->Value(), high = highTracks_[c]->Value();
        if (!WheelCurveTrack(notches, lowTracks, ctrl, low, high)) continue;
        MoveCurveTrack(lowTracks, low, high, histograms_[c]);
        lowTracks_[c]->SetValue(low);
        highTracks_[c]->SetValue(high);
        DrawPanel(histograms_[c]);
    }
    Preview();
    event->accept();
}

bool TFormCurves::eventFilter(QObject* watched, QEvent* event) {
    // Resizes outside a session are ignored, as there is nothing to sample; Bind lays the panels
    // out itself. The event is passed on in any case, so the widget still handles its own resize.
    if (watched == panHist_ && event->type() == QEvent::Resize && document_ != nullptr) LayOut();
    return QDialog::eventFilter(watched, event);
}
