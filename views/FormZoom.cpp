/*
 * Shows an enlarged cut-out of a document's image in an MDI subwindow, with a line of statistics
 * or a star measurement below it. A new size or factor goes through FormResize, which works out
 * layout_, sizes areaBitmap_ and areaImage_ to it and ends in SetCenter. SetCenter copies the
 * region, renders it, measures and draws the pointer. Mouse, paint and resize events of the inner
 * widgets arrive through eventFilter. document_ is null before a document is set and again after
 * closing, so the handlers check it; the apertures and the last window size are shared by the zoom
 * windows through ZoomSettings.
 */
#include "views/FormZoom.h"

#include "core/ImaColor.h"
#include "core/LibLang.h"
#include "core/LibNumText.h"
#include "core/LibUiHooks.h"
#include "core/uVelmorix.h"
#include "engine/StarPhotometry.h"
#include "views/MainChildMenu.h"
#include "views/MainChildRules.h"
#include "views/MainChildStatus.h"
#include "views/SubWindows.h"
#include "views/VelmoDocument.h"
#include "views/controls/FCLang.h"
#include "views/controls/HelpKey.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QWheelEvent>

#include <cmath>
#include <stdexcept>

namespace {

enum : int { kKeySpace = 32, kKeyC = 67 };

// Space and C are resolved here, ahead of KeyCodeOf. A result of 0 means the key is not for this
// window, and keyPressEvent then passes it on.
int ZoomKeyCodeOf(const QKeyEvent& event) {
    switch (event.key()) {
    case Qt::Key_Space: return kKeySpace;
    case Qt::Key_C: return kKeyC;
    default: return KeyCodeOf(event.key(), (event.modifiers() & Qt::KeypadModifier) != 0);
    }
}

// Rounds and limits before the cast, which would otherwise wrap: 2.5 gives 3 and 300 gives 255.
uint8_t Aperture(double value) { return static_cast<uint8_t>(std::clamp<long>(std::lround(value), 0, 255)); }


} // namespace

// One instance lives as long as the program, so a change made through the reference reaches the
// other zoom windows at their next measurement.
TZoomSettings& ZoomSettings() {
    static TZoomSettings settings;
    return settings;
}

TFormZoom::TFormZoom(QWidget* parent)
    : QMdiSubWindow(parent), areaImage_(std::make_unique<TQImage>()), client_(new QWidget(this)),
      zpBox_(new QWidget(client_)), botPanel_(new QFrame(client_)), labStat_(new QLabel(botPanel_)),
      butAutoCntr_(new QToolButton(botPanel_)), butUp_(new QToolButton(botPanel_)),
      butDown_(new QToolButton(botPanel_)), popupMenu_(new QMenu(this)) {
    setObjectName("FormZoom");
    // Closing deletes the window, so the document's pointer to it has to be cleared by then;
    // closeEvent and the destructor both see to that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Zoom");
    setWidget(client_);
    // The inner widgets are not subclassed. Their painting, mouse and resize handling happens in
    // eventFilter, which these filters feed.
    client_->installEventFilter(this);
    zpBox_->setObjectName("ZPBox");
    zpBox_->installEventFilter(this);
    zpBox_->setMouseTracking(true);
    auto* panel = static_cast<QFrame*>(botPanel_);
    panel->setObjectName("BotPanel");
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->installEventFilter(this);
    labStat_->setObjectName("LabStat");
    labStat_->setText("3425 : 45232      B=5234  M=5634  D=657");
    const struct {
        QToolButton* button;
        const char* name;
        const char* text;
        const char* hint;
    } buttons[] = {{butAutoCntr_, "ButAutoCntr", "A", "AutoContrast"},
                   {butUp_, "ButUp", "+", "Zoom In"},
                   {butDown_, "ButDown", "-", "Zoom Out"}};
    for (const auto& b : buttons) {
        b.button->setObjectName(b.name);
        b.button->setText(b.text);
        b.button->setToolTip(b.hint);
        b.button->setAutoRaise(true);
        b.button->resize(20, StatusPanelHeight - 2);
    }
    // The button only holds a state: SetCenter reads it on each redraw, so a click needs no more
    // than a refresh.
    butAutoCntr_->setCheckable(true);
    connect(butAutoCntr_, &QToolButton::clicked, this, [this] { Refresh(); });
    connect(butUp_, &QToolButton::clicked, this, [this] { ButUpClick(); });
    connect(butDown_, &QToolButton::clicked, this, [this] { ButDownClick(); });

    popupMenu_->setObjectName("PopupMenu1");
    const auto add = [this](QMenu* menu, const char* name, const char* text, auto handler) {
        QAction* item = menu->addAction(text);
        item->setObjectName(name);
        connect(item, &QAction::triggered, this, handler);
        return item;
    };
    background1_ = add(popupMenu_, "Background1", "Background ..", [this] { Background1Click(); });
    // PopupMenuPopup shows this item when the circle pointer is in use.
    background1_->setVisible(false);
    QMenu* pointer = popupMenu_->addMenu("Pointer");
    pointer->menuAction()->setObjectName("Pointer1");
    add(pointer, "None1", "None", [this] { SetPointerMode(zpNone); });
    add(pointer, "Cross1", "Cross", [this] { SetPointerMode(zpCross); });
    add(pointer, "Dot1", "Dot", [this] { SetPointerMode(zpDot); });
    pointer->addSeparator();
    add(pointer, "Circle1", "Circle", [this] { Circle1Click(); });
    add(pointer, "Annulus1", "Annulus", [this] { Annulus1Click(); });
    QMenu* palette = popupMenu_->addMenu("Palette");
    palette->menuAction()->setObjectName("Palette1");
    // The palette kinds of the image display.
    const struct {
        const char* name;
        const char* text;
        int kind;
    } palettes[] = {{"Gray1", "Gray", 0},    {"Negative1", "Negative", 1}, {"Color1", "Color", 6},
                    {"Rainbow1", "Rainbow", 3}, {"Flame1", "Flame", 2},       {"Jazz1", "Jazz", 4}};
    add(palette, palettes[0].name, palettes[0].text, [this] { SetPalette(0, 0); });
    add(palette, palettes[1].name, palettes[1].text, [this] { SetPalette(1, 0); });
    add(palette, "Cyclic1", "SawTooth", [this] {
        TAskDialogs* ask = DocumentServices().Ask;
        TAskField cycles{2, 50, 4, 1, false};
        // Without a dialog service, or when the question is cancelled, the palette stays as it is.
        if (ask && ask->AskNumber(TranslateString("Cycles") + " ?", "", cycles, true))
            SetPalette(5, static_cast<int>(std::trunc(cycles.Value)));
    });
    palette->addSeparator();
    // Entries 0 and 1 were added above, before the sawtooth item, so the loop starts at 2. The
    // kind is captured by value because the handler outlives the loop.
    for (int i = 2; i < 6; ++i) {
        const int kind = palettes[i].kind;
        add(palette, palettes[i].name, palettes[i].text, [this, kind] { SetPalette(kind, 0); });
    }
    // The file is read straight into the area image's palette, and a redraw follows only on
    // success.
    add(palette, "Open1", "Open ...", [this] {
        if (OpenPalette(this, areaImage_->Visu().Palette())) Refresh();
    });
    popupMenu_->addSeparator();
    newImage1_ = add(popupMenu_, "NewImage1", "Create new image", [this] { NewImage1Click(); });
    add(popupMenu_, "Copy1", "Copy to clipboard", [this] { Copy1Click(); });
    add(popupMenu_, "Print1", "Print", [this] { Print1Click(); });
    popupMenu_->addSeparator();
    add(popupMenu_, "Help1", "Help", [] { ShowHelpContext(304); });
    SetHelpContext(*this, 304);
    connect(popupMenu_, &QMenu::aboutToShow, this, [this] { PopupMenuPopup(); });

    TZoomSettings& settings = ZoomSettings();
    // A negative R1 marks settings that were never filled. The first window copies the star
    // options; later ones keep what the circle and annulus dialogs stored.
    if (settings.R1 < 0) {
        const TStarOptions& star = Options().Star;
        settings.R1 = star.R1;
        settings.R2 = star.R2;
        settings.R3 = star.R3;
    }
    (new TFCLang(this))->Translate();
}

// The size is stored for the next window's SetStartSize. The comparison with this keeps a
// different view registered with the document from being dropped.
TFormZoom::~TFormZoom() {
    ZoomSettings().Width = width();
    ZoomSettings().Height = height();
    if (document_ && document_->ZoomView() == this) document_->SetZoomView(nullptr);
}

bool TFormZoom::IsActiveWindow() const { return IsActiveSubWindow(*this); }

void TFormZoom::BringToFront() { BringSubWindowToFront(*this); }

void TFormZoom::SetClientSize(int width, int height) {
    ResizeToClient(*this, *client_, width, height);
    // Called directly because Qt holds back the resize event of a hidden window and sends none
    // when the size stays the same.
    FormResize();
}

void TFormZoom::SetStartSize() {
    SetClientSize(334, 290);
    const TZoomSettings& settings = ZoomSettings();
    // A stored width of 200 or less leaves the default size set above.
    if (settings.Width > 200) resize(settings.Width, settings.Height);
}

void TFormZoom::TakePalette(const TQPalette& palette) {
    palette.Assign(areaImage_->Visu().Palette());
    Refresh();
}

// Takes over the document's palette, fits the factor to the image size and redraws. The document
// must be set first, or the palette and factor are left alone.
void TFormZoom::SetTitle(const std::string& name) {
    titleText_ = "Zoom " + name;
    UpdateCaption();
    if (document_) {
        document_->Image().Visu().Palette().Assign(areaImage_->Visu().Palette());
        factor_ = ZoomFactorForImage(document_->Width(), document_->Height(), factor_);
    }
    FormResize();
}

void TFormZoom::UpdateCaption() {
    // A factor of 4 is shown as 400%.
    const std::string caption = titleText_ + "  [" + FormatInt(factor_ * 100) + "%]";
    setWindowTitle(QString::fromStdString(caption));
    // The tool tip repeats the caption only while the window is minimized.
    setToolTip(isMinimized() ? QString::fromStdString(caption) : QString());
}

// The order matters: layout_ first, then the bitmap and the area image in its size, and SetCenter
// last because it fills both. If either cannot be sized, the method returns early and nothing new
// is drawn.
void TFormZoom::FormResize() {
    if (closing_) return;
    UpdateCaption();
    const int width = client_->width(), height = client_->height();
    layout_ = ZoomLayout(width, height, StatusPanelHeight, factor_);
    if (!areaBitmap_.SetSize(layout_.AreaWidth, layout_.AreaHeight, TPixelFormat::pf32bit)) return;
    zpBox_->setGeometry(layout_.BoxLeft, layout_.BoxTop, layout_.BoxWidth, layout_.BoxHeight);
    botPanel_->setGeometry(0, height - StatusPanelHeight, width, StatusPanelHeight);
    // From 380 pixels on, the label leaves 60 for the three 20 pixel buttons. Below that it keeps
    // 320 and the buttons, created later, lie over it.
    labStat_->setGeometry(2, 0, width >= 380 ? width - 60 : 320, StatusPanelHeight - 1);
    BotPanelResize();
    if (document_) {
        try {
            areaImage_->Allocate(layout_.AreaWidth, layout_.AreaHeight, document_->IsColor());
        } catch (const EImageOutOfMemory&) {
            return;
        }
        // -9999 marks a centre that was not chosen yet; the middle of the image is used then,
        // 1500, 1000 for 3000 x 2000 pixels. Later resizes keep the centre.
        if (center_.X == -9999) center_ = {document_->Width() / 2, document_->Height() / 2};
        SetCenter(center_.X, center_.Y);
    }
    client_->update();
}

// As the panel narrows, "+" disappears first, then "-", then "A". Positions are chained from the
// right edge: at width 400, "A" is at 379, "-" at 359 and "+" at 339, so the moves must stay in
// this order.
void TFormZoom::BotPanelResize() {
    const int width = botPanel_->width();
    butUp_->setVisible(width > 242);
    butDown_->setVisible(width > 222);
    butAutoCntr_->setVisible(width > 202);
    butAutoCntr_->move(width - 1 - butAutoCntr_->width(), 1);
    butDown_->move(butAutoCntr_->x() - butDown_->width(), 1);
    butUp_->move(butDown_->x() - butUp_->width(), 1);
}

// Redraws everything for a new centre. busy_ turns the call away while the Enter key is storing a
// star and redrawing the document.
void TFormZoom::SetCenter(int x, int y) {
    if (busy_ || !document_) return;
    const TQImage& image = document_->Image();
    // After a failed allocation the area image still has another size than the layout, and nothing
    // may be copied into it.
    if (areaImage_->GetWidth() != layout_.AreaWidth || areaImage_->GetHeight() != layout_.AreaHeight) return;
    // The point is limited to the image before it is stored, so center_ holds a position that can
    // be measured and shown in the panels.
    image.ClampPoint(x, y, 0, 0);
    center_ = {x, y};
    areaOrigin_ = ZoomAreaOrigin(x, y, layout_.AreaWidth, layout_.AreaHeight, image.GetWidth(), image.GetHeight());
    image.CopyPropertiesTo(*areaImage_, false, false, false);
    image.CopyRegionTo(*areaImage_, areaOrigin_.X, areaOrigin_.Y, false);
    // The extremes are those of the cut-out, not of the whole image. They are needed by the auto
    // contrast on the next line, which in turn must be set before rendering.
    areaImage_->CalcMinMaxExact();
    if (butAutoCntr_->isChecked()) areaImage_->SetVisu(0, areaImage_->Minimum, areaImage_->Maximum);
    areaImage_->RenderToBitmap(areaBitmap_);
    // Measuring tints ring pixels in the bitmap, so it has to follow the rendering. The pointer
    // comes last and stays on top. Since each redraw renders afresh, earlier marks vanish by
    // themselves.
    if (pointerMode_ == zpCircle || pointerMode_ == zpAnnulus)
        MeasureCenter();
    else
        WriteStatistics();
    DrawPointer();
    zpBox_->update();
}

// The figures cover the visible cut-out only. The count is kept at 1 or more so that the mean
// never divides by zero.
void TFormZoom::WriteStatistics() {
    areaImage_->CalcBackground();
    double sum = 0, sigma = 0;
    areaImage_->CalcSumSigma(sum, sigma);
    const double count = static_cast<double>(std::max<int64_t>(areaImage_->GetPixelCount(), 1));
    labStat_->setText(QString::fromStdString(ZoomStatisticsText(areaImage_->Minimum, areaImage_->Maximum,
                                                                areaImage_->Background, sum / count, sigma)));
}

// Measures on the document's image and not on the cut-out, so pixels beyond the visible area still
// count. With a rounded R3 above 0 the sky is measured along with the star; otherwise
// keptBackground_ is handed in as the sky level.
void TFormZoom::MeasureCenter() {
    const TZoomSettings& settings = ZoomSettings();
    const bool withSky = Aperture(settings.R3) > 0;
    TStarItem star = InitStarItem(center_.X, center_.Y, withSky ? static_cast<float>(kNotGiven) : keptBackground_,
                                  Aperture(settings.R1), Aperture(settings.R2), Aperture(settings.R3));
    const TQZOptions& options = Options();
    const TQImage& image = document_->Image();
    try {
        MeasureStar(image, star, withSky, options.Star.IterativeBkg, static_cast<float>(options.StarNoiseVariance()),
                    static_cast<float>(options.Star.SNGain), [this](int32_t x, int32_t y) {
                        // The callback receives image coordinates. They are shifted to the
                        // cut-out, and ring pixels outside it are skipped.
                        const int px = x - areaOrigin_.X, py = y - areaOrigin_.Y;
                        if (px < 0 || py < 0 || px >= areaBitmap_.Width() || py >= areaBitmap_.Height()) return;
                        areaBitmap_.SetPixel(px, py, TintRingPixel(areaBitmap_.GetPixel(px, py)));
                    });
    } catch (const std::invalid_argument&) {
        // A position that cannot be measured clears the line; measured_ and keptBackground_ keep
        // their earlier values.
        labStat_->setText(QString());
        return;
    }
    // A sky level given by the user must not be overwritten, so only a measured one is kept.
    if (withSky) keptBackground_ = star.Sky;
    TZoomMeasure measure;
    measure.Flux = star.Adu;
    measure.Signal = star.ApertureSum;
    measure.Background = keptBackground_;
    measure.RealData = image.RealFloat;
    measure.WithMagnitude = document_->PhotometryEnabled();
    if (measure.WithMagnitude) measure.Magnitude = image.FluxToMagnitude(star.Adu);
    labStat_->setText(QString::fromStdString(ZoomMeasureText(measure)));
    // The C key passes this position to SnapToStar.
    measured_ = {static_cast<int>(std::lround(star.Xc)), static_cast<int>(std::lround(star.Yc))};
}

void TFormZoom::DrawPointer() {
    // The pointer is placed relative to the cut-out: centre 1500, 1000 with origin 1400, 950 gives
    // 100, 50.
    const int px = center_.X - areaOrigin_.X, py = center_.Y - areaOrigin_.Y;
    for (const TZoomPoint& p : ZoomPointerPixels(pointerMode_, px, py, areaBitmap_.Width(), areaBitmap_.Height()))
        areaBitmap_.SetPixel(p.X, p.Y, 0xFF0000);
}

// Measures the sky at the centre without touching keptBackground_, which is left to the caller.
// Unlike MeasureCenter it switches the iterative background off whatever the options say. On
// false, level is unchanged.
bool TFormZoom::MeasureBackground(float& level) const {
    TStarItem star = InitStarItem(center_.X, center_.Y, static_cast<float>(kNotGiven), Aperture(ZoomSettings().R1), 1, 0);
    const TQZOptions& options = Options();
    try {
        MeasureStar(document_->Image(), star, true, false, static_cast<float>(options.StarNoiseVariance()),
                    static_cast<float>(options.Star.SNGain));
    } catch (const std::invalid_argument&) {
        return false;
    }
    level = star.Sky;
    return true;
}

void TFormZoom::PaintBox() {
    QPainter painter(zpBox_);
    // The bitmap holds one pixel for each image pixel; the enlargement happens here, when it is
    // stretched to the box.
    if (!areaBitmap_.Empty()) painter.drawImage(zpBox_->rect(), BitmapPicture(areaBitmap_));
}

// The factor stays within 2 and 16. A new factor changes how much of the image fits the box, so
// the whole layout is redone and not just the picture.
void TFormZoom::ButUpClick() {
    if (factor_ >= 16) return;
    factor_ = ZoomFactorUp(factor_);
    FormResize();
}

void TFormZoom::ButDownClick() {
    if (factor_ <= 2) return;
    factor_ = ZoomFactorDown(factor_);
    FormResize();
}

void TFormZoom::SetPointerMode(int mode) {
    pointerMode_ = mode;
    Refresh();
}

void TFormZoom::Circle1Click() {
    TAskDialogs* ask = DocumentServices().Ask;
    if (!ask) return;
    TZoomSettings& settings = ZoomSettings();
    TAskField radius{1.5, 49, settings.R1 / 2, 0.5, true};
    // Cancelling returns before anything is stored, so the earlier pointer stays in use.
    if (!ask->AskNumber(TranslateString("Radius") + " ?", "", radius, false)) return;
    // A new circle starts with a sky level of 0 until Background1Click sets one.
    keptBackground_ = 0;
    // The radius is entered but its double is stored: 5 becomes 10. The 0 in R3 makes
    // MeasureCenter use keptBackground_.
    settings.R1 = radius.Value * 2;
    settings.R2 = 1;
    settings.R3 = 0;
    SetPointerMode(zpCircle);
}

void TFormZoom::Annulus1Click() {
    TAskDialogs* ask = DocumentServices().Ask;
    if (!ask) return;
    TZoomSettings& settings = ZoomSettings();
    // A circle before leaves no annulus to offer: the star options' gap and width are proposed.
    const TStarOptions& star = Options().Star;
    const bool fromOptions = settings.R3 == 0;
    std::array<TAskField, 3> fields{TAskField{1.5, 49, settings.R1 / 2, 0.5, true},
                                       TAskField{1, 9, fromOptions ? star.R2 : settings.R2, 1, false},
                                       TAskField{1, 49, (fromOptions ? star.R3 : settings.R3) / 2.0, 0.5, true}};
    if (!ask->AskThreeNumbers(TranslateString("Signal, Gap, Background") + "?", fields)) return;
    // The first and third entries are doubled, the gap is not: 5, 2 and 4 are stored as 10, 2 and
    // 8.
    settings.R1 = fields[0].Value * 2;
    settings.R2 = fields[1].Value;
    settings.R3 = fields[2].Value * 2;
    SetPointerMode(zpAnnulus);
}

void TFormZoom::Background1Click() {
    // With the annulus the sky is measured at each redraw, so a fixed level has a use only for the
    // circle.
    if (pointerMode_ != zpCircle || !document_) return;
    float level = 0;
    if (!MeasureBackground(level)) return;
    // From the menu the measured level is offered for confirmation; End and "B" take it as is.
    if (sender() != nullptr) {
        TAskDialogs* ask = DocumentServices().Ask;
        if (!ask) return;
        // The offer is rounded, 123.6 to 124, while the key path keeps the fraction.
        TAskField field{0, 1e20, std::round(level), 1, false};
        if (!ask->AskNumber(TranslateString("Background ?"), "", field, false)) return;
        level = static_cast<float>(field.Value);
    }
    keptBackground_ = level;
    Refresh();
}

void TFormZoom::SetPalette(int kind, int bands) {
    areaImage_->SetPalette(kind, bands);
    Refresh();
}

// Runs just before the menu opens, so the items match the current pointer and services.
void TFormZoom::PopupMenuPopup() {
    background1_->setVisible(pointerMode_ == zpCircle);
    newImage1_->setEnabled(DocumentServices().ImageCommands != nullptr);
}

void TFormZoom::NewImage1Click() {
    TImageCommands* commands = DocumentServices().ImageCommands;
    if (!commands || !document_) return;
    // The right and bottom edges are inclusive: origin 100 and width 50 give 100..149.
    commands->CropToRectangle(*document_, areaOrigin_.X, areaOrigin_.Y, areaOrigin_.X + layout_.AreaWidth - 1,
                              areaOrigin_.Y + layout_.AreaHeight - 1);
}

void TFormZoom::Copy1Click() {
    // This menu command has to run before the copy, so that it cannot affect the new bitmap.
    if (TMainWindowHooks* main = DocumentServices().MainWindow) main->ClickMenuItem("Emptyclipboard1");
    // The bitmap is the unenlarged cut-out, including the pointer and ring marks drawn into it.
    ClipboardSetBitmap(areaBitmap_);
}

void TFormZoom::Print1Click() {
    TPrintService* printing = DocumentServices().Printing;
    if (!printing || !document_) return;
    printing->PrintBitmap(ZoomPrintTitle(areaOrigin_.X, areaOrigin_.Y, layout_.AreaWidth, layout_.AreaHeight,
                                         document_->FileName()),
                          areaBitmap_);
}

// Handles a key code from ZoomKeyCodeOf. Apart from the menu key, which returns early, each key
// ends by writing the centre to the panels, after any move, so the new position is shown.
void TFormZoom::FormKeyDown(int key, uint32_t shift) {
    if (!document_) return;
    if (key == kKeyMenu) {
        popupMenu_->popup(client_->mapToGlobal(QPoint(200, 50)));
        return;
    }
    switch (key) {
    case kKeyEnter:
        // Adding the star and redrawing the document may lead back into this window; busy_ makes
        // SetCenter ignore such calls until both are done.
        busy_ = true;
        document_->AddMeasuredStar(center_.X, center_.Y, Aperture(ZoomSettings().R1), Aperture(ZoomSettings().R2),
                                   Aperture(ZoomSettings().R3), keptBackground_);
        document_->RedrawView();
        busy_ = false;
        break;
    case kKeySpace: document_->SelectPoint(center_.X, center_.Y); break;
    case kKeyPageUp:
    case kKeyPageDown: document_->StepVisualization(key, shift); break;
    case kKeyEnd:
    case kKeyB: Background1Click(); break;
    case kKeyLeft:
    case kKeyUp:
    case kKeyRight:
    case kKeyDown: {
        const TZoomPoint centre = ZoomCenterAfterKey(key, shift, center_);
        SetCenter(centre.X, centre.Y);
        break;
    }
    case kKeyC: {
        TPointI star;
        // The star's position is used only when SnapToStar reports success.
        if (document_->SnapToStar(measured_.X, measured_.Y, false, star)) SetCenter(star.x, star.y);
        break;
    }
    case kKeyAdd: ButUpClick(); break;
    case kKeySubtract: ButDownClick(); break;
    default: break;
    }
    WriteXYToPanels(*document_, center_.X, center_.Y, false, false);
}

void TFormZoom::MouseDown(Qt::MouseButton button, int x, int y) {
    dragging_ = false;
    if (button != Qt::LeftButton && button != Qt::RightButton) return;
    // The grab brings the release here even outside the box, where MouseUp decides between a click
    // and a drag.
    if (button == Qt::RightButton) zpBox_->grabMouse();
    // Pointer and centre are remembered as they were at the press. MouseMove works from these and
    // not from the last move, so rounding by the factor does not add up.
    dragStart_ = {x, y};
    dragCenter_ = center_;
    dragging_ = true;
}

void TFormZoom::MouseMove(int x, int y) {
    if (!dragging_) return;
    const TZoomPoint centre = ZoomDragCenter(dragCenter_, dragStart_, x, y, factor_);
    SetCenter(centre.X, centre.Y);
}

void TFormZoom::MouseUp(Qt::MouseButton button, int x, int y, const QPoint& global) {
    dragging_ = false;
    if (button != Qt::RightButton) return;
    zpBox_->releaseMouse();
    // A right button released less than 4 pixels away in both directions counts as a click and
    // opens the menu; a distance of 4 or more was a drag.
    if (std::abs(x - dragStart_.X) < 4 && std::abs(y - dragStart_.Y) < 4) popupMenu_->popup(global);
}

// The view is unregistered while document_ is still valid. closing_ then stops FormResize from
// working on resize events that arrive during the close.
void TFormZoom::closeEvent(QCloseEvent* event) {
    if (document_ && document_->ZoomView() == this) document_->SetZoomView(nullptr);
    // The document may be gone before the deferred delete.
    document_ = nullptr;
    closing_ = true;
    QMdiSubWindow::closeEvent(event);
}

void TFormZoom::keyPressEvent(QKeyEvent* event) {
    const int key = ZoomKeyCodeOf(*event);
    if (key == 0) {
        QMdiSubWindow::keyPressEvent(event);
        return;
    }
    // From here the key counts as handled, even if FormKeyDown has no case for it.
    FormKeyDown(key, ShiftStateOf(event->modifiers()));
    event->accept();
}

void TFormZoom::wheelEvent(QWheelEvent* event) {
    // The wheel changes the document's visualization, not the zoom factor. The event is accepted
    // without a document too, so it does not travel on to the parent.
    if (document_) document_->WheelVisualization(event->angleDelta().y(), ShiftStateOf(event->modifiers(), event->buttons()));
    event->accept();
}

// Returning true replaces the widget's own handling, as for the painting and mouse events. Resize
// events are acted on and then passed to the base class.
bool TFormZoom::eventFilter(QObject* watched, QEvent* event) {
    if (watched == zpBox_) {
        switch (event->type()) {
        case QEvent::Paint: PaintBox(); return true;
        case QEvent::MouseButtonPress: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            MouseDown(mouse->button(), mouse->position().toPoint().x(), mouse->position().toPoint().y());
            return true;
        }
        case QEvent::MouseMove: {
            const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
            MouseMove(at.x(), at.y());
            return true;
        }
        case QEvent::MouseButtonRelease: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const QPoint at = mouse->position().toPoint();
            MouseUp(mouse->button(), at.x(), at.y(), mouse->globalPosition().toPoint());
            return true;
        }
        default: break;
        }
    } else if (watched == client_) {
        if (event->type() == QEvent::Resize) {
            FormResize();
        } else if (event->type() == QEvent::Paint) {
            // A sunken frame about the area: grey left and top edges.
            QPainter painter(client_);
            // The frame lies one pixel outside the box, or the box would cover it. For a box at
            // 10, 10 of 100 x 80 pixels the grey lines run at x = 9 and y = 9, the lower and right
            // ones at y = 90 and x = 110.
            const QRect box = zpBox_->geometry().adjusted(-1, -1, 0, 0);
            painter.setPen(QColor(0x80, 0x80, 0x80));
            painter.drawLine(box.topLeft(), box.topRight());
            painter.drawLine(box.topLeft(), box.bottomLeft());
            painter.setPen(client_->palette().color(QPalette::Window));
            painter.drawLine(box.bottomLeft() + QPoint(0, 1), box.bottomRight() + QPoint(1, 1));
            painter.drawLine(box.topRight() + QPoint(1, 0), box.bottomRight() + QPoint(1, 1));
            return true;
        }
    } else if (watched == botPanel_ && event->type() == QEvent::Resize) {
        BotPanelResize();
    }
    return QMdiSubWindow::eventFilter(watched, event);
}

// Keeps one zoom view for a document: an open one is activated and returned, or null if it is of
// another class. A new window belongs to Qt and deletes itself on closing, so the returned pointer
// must not be kept beyond that.
TFormZoom* ShowZoomView(TVelmoDocument* document) {
    if (!document) return nullptr;
    if (TZoomView* open = document->ZoomView()) {
        document->ActivateView(*open);
        return dynamic_cast<TFormZoom*>(open);
    }
    auto* zoom = new TFormZoom;
    PlaceToolWindow(*zoom, document->ImageView());
    // The size is set before the document, so this pass only lays out the window. SetTitle needs
    // the document and makes the first drawing, with the fitted factor.
    zoom->SetStartSize();
    zoom->SetDocument(document);
    document->SetZoomView(zoom);
    zoom->SetTitle(document->NumberedName());
    zoom->show();
    return zoom;
}
