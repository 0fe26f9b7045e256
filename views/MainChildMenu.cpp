/*
 * Builds the pop-up menu of an image window once, then fits it to a document each time it opens
 * and turns the clicks into calls on that document or on the main window. Popup runs Prepare,
 * which stores the document and the cursor position and sets visibility, ticks and enabling; the
 * click handlers later work with those stored values. Changes of the display range or type are
 * followed by a refresh of the views and the window title. The free functions hold display actions
 * usable without the menu, the live-dialog and clipboard tests, and the palette file dialog with
 * its preview.
 */
#include "views/MainChildMenu.h"

#include "core/ImaColor.h"
#include "core/LibBitmap.h"
#include "core/LibLang.h"
#include "core/LibUiHooks.h"
#include "core/uVelmorix.h"
#include "views/FCDialogs.h"
#include "views/VelmoDocument.h"
#include "views/controls/FCLang.h"

#include <QDir>
#include <QImage>
#include <QPainter>

#include <cmath>

namespace {

// Palette kinds of the items Gray, Negative, Color, Rainbow, Flame, Jazz; the saw tooth is 5.
constexpr int kPaletteGray = 0, kPaletteNegative = 1, kPaletteFlame = 2, kPaletteRainbow = 3, kPaletteJazz = 4,
              kPaletteSawTooth = 5, kPaletteColor = 6;
// Display types of the transfer-function items; kAutoType stands for the automatic one.
constexpr int kAutoType = 1 << 30;
constexpr int kTypeLogarithmic = -15, kTypeExponential = 15;

void UpdateViewTitle(TVelmoDocument& document) {
    if (TImageView* view = document.ImageView()) view->UpdateTitle();
}

// Tells whether the pixel values leave 0 to 255: a range of 0 to 256 or of -1 to 200 does, 0 to
// 255 does not.
bool DataBeyondBytes(const TVelmoDocument& document) {
    return document.Image().Maximum > 255 || document.Image().Minimum < 0;
}

} // namespace

// The object names are the keys by which Item() finds the entries again, so they must stay unique
// and match the names used in Prepare. Entries get their state for a document there, not here.
TMainChildMenu::TMainChildMenu(QWidget* parent) : QMenu(parent) {
    setObjectName("PopupChild");
    AddItem(this, "MPCReport1", "MPC Report", &TMainChildMenu::MPCReport1Click);
    // No handler: the tick itself is the state, which LockZoom() reads.
    QAction* lock = AddItem(this, "Lockzoom1", "Lock 3D/Zoom", nullptr);
    lock->setCheckable(true);
    AddItem(this, "Editpixels1", "Edit pixels", &TMainChildMenu::Editpixels1Click);
    AddItem(this, "Staratlas1", "Star Atlas", &TMainChildMenu::Staratlas1Click);
    for (QAction* item : {AddItem(this, "AstromAllow1", "Astrometry", &TMainChildMenu::AstromAllow1Click),
                          AddItem(this, "PhotomAllow1", "Photometry", &TMainChildMenu::PhotomAllow1Click)}) {
        item->setCheckable(true);
        item->setChecked(true);
        item->setVisible(false);
    }
    addSeparator();

    QMenu* palette = addMenu("Palette");
    palette->menuAction()->setObjectName("Palette1");
    const struct {
        const char* name;
        const char* text;
        int kind;
    } palettes[] = {{"Gray1", "Gray", kPaletteGray},         {"Negative1", "Negative", kPaletteNegative},
                    {"Cyclic1", "SawTooth", kPaletteSawTooth}, {"Color1", "Color", kPaletteColor},
                    {"Rainbow1", "Rainbow", kPaletteRainbow},  {"Flame1", "Flame", kPaletteFlame},
                    {"Jazz1", "Jazz", kPaletteJazz}};
    for (const auto& p : palettes) {
        if (p.kind == kPaletteColor) palette->addSeparator();
        // The saw tooth first needs a number of cycles, so it has a handler of its own instead of
        // passing its kind straight on.
        if (p.kind == kPaletteSawTooth) {
            AddItem(palette, p.name, p.text, &TMainChildMenu::Cyclic1Click);
            continue;
        }
        QAction* item = AddItem(palette, p.name, p.text, nullptr);
        // kind is copied into the lambda, because the table is gone when the item is clicked. No
        // document check is made here, so PaletteItemClick makes it.
        connect(item, &QAction::triggered, this, [this, kind = p.kind] { PaletteItemClick(kind); });
    }
    AddItem(palette, "OpenPal", "Open ...", &TMainChildMenu::OpenPalClick);

    QMenu* range = addMenu("View range");
    range->menuAction()->setObjectName("Viewrange1");
    QAction* autoAuto = AddItem(range, "AutoAuto1", "Auto ->Auto", nullptr);
    connect(autoAuto, &QAction::triggered, this, [this] {
        if (document_) AutoAuto1Click(*document_);
    });
    AddItem(range, "MinMax1", "Min ->Max", &TMainChildMenu::MinMax1Click);
    AddItem(range, "Default1", "CCD Range", &TMainChildMenu::Default1Click);
    AddItem(range, "Userdefined2", "User defined", &TMainChildMenu::Userdefined2Click);

    QMenu* transfer = addMenu("Transfer function");
    transfer->menuAction()->setObjectName("Transferfunction1");
    const struct {
        const char* name;
        const char* text;
        int type;
    } types[] = {{"Linear1", "Linear", dtLinear},
                 {"Auto1", "Auto", kAutoType},
                 {"Logarithmic1", "Logarithmic", kTypeLogarithmic},
                 {"Equalized1", "Equalized", dtEqualize},
                 {"Gaussequalized1", "Gauss equalized", dtGaussEqualize},
                 {"Exponential1", "Exponential", kTypeExponential}};
    for (const auto& t : types) {
        QAction* item = AddItem(transfer, t.name, t.text, nullptr);
        connect(item, &QAction::triggered, this, [this, type = t.type] { TransferItemClick(type); });
    }
    addSeparator();
    AddItem(this, "Copy1", "Copy", &TMainChildMenu::Copy1Click);
    AddItem(this, "Paste1", "Paste", &TMainChildMenu::Paste1Click)->setEnabled(false);
    addSeparator();
    AddItem(this, "Print1", "Print", &TMainChildMenu::Print1Click);
    connect(AddItem(this, "Help1", "Help", nullptr), &QAction::triggered, this, [] { ShowHelpContext(2042); });

    for (QAction* item : actions()) TranslateMenuItem(item);
}

// Handlers given here run only when a document is set, which is why they use document_ unchecked.
// With a null handler the caller connects the item itself and must see to that check where a
// document is needed.
QAction* TMainChildMenu::AddItem(QMenu* menu, const char* name, const char* text, void (TMainChildMenu::*handler)()) {
    QAction* item = menu->addAction(text);
    item->setObjectName(name);
    if (handler) connect(item, &QAction::triggered, this, [this, handler] {
            if (document_) (this->*handler)();
        });
    return item;
}

// Searches the submenus too, as they are children of this menu. An unknown name gives null, and
// callers use the result unchecked.
QAction* TMainChildMenu::Item(const char* name) const { return findChild<QAction*>(name); }

bool TMainChildMenu::LockZoom() const { return Item("Lockzoom1")->isChecked(); }

// document_ stays set after the menu closes, so the document must still exist when an item is
// clicked. It and currCoord_ are stored first because MeasuredStarAtCursor below reads them.
void TMainChildMenu::Prepare(TVelmoDocument& document, TPointI currCoord) {
    document_ = &document;
    currCoord_ = currCoord;
    Item("MPCReport1")->setVisible(DocumentServices().MpcObservation && MeasuredStarAtCursor() >= 0);
    QAction* lock = Item("Lockzoom1");
    lock->setVisible(document.HasZoomView() || document.Has3dView());
    // A hidden lock must not stay in force: without a zoom or 3D view LockZoom() gives false.
    if (!lock->isVisible()) lock->setChecked(false);
    QAction* astrometry = Item("AstromAllow1");
    astrometry->setVisible(document.HasAstrometry());
    astrometry->setChecked(document.AstrometryEnabled());
    QAction* photometry = Item("PhotomAllow1");
    photometry->setVisible(document.HasPhotometry());
    photometry->setChecked(document.PhotometryEnabled());
    const bool live = AnyLiveDialogOpen();
    Item("Copy1")->setEnabled(!live);
    Item("Paste1")->setEnabled(!live && ClipboardHasImage());
    Item("Print1")->setEnabled(MainPrintEnabled());
    Item("Editpixels1")->setVisible(DocumentServices().ImageCommands != nullptr);
    const TMainWindowHooks* main = document.MainForm();
    Item("Staratlas1")->setVisible(main != nullptr && main->IsMenuItemEnabled("Starchartshow1"));
}

int TMainChildMenu::MeasuredStarAtCursor() const {
    return document_ ? document_->Stars().FindNear(currCoord_.x, currCoord_.y, 3) : -1;
}

void TMainChildMenu::Editpixels1Click() {
    if (TImageCommands* commands = DocumentServices().ImageCommands) commands->EditPixels(*document_, currCoord_.x, currCoord_.y);
}

// The atlas opens on the active image, which is this window's.
void TMainChildMenu::Staratlas1Click() {
    if (TMainWindowHooks* main = document_->MainForm()) main->ClickMenuItem("Starchartshow1");
}

void TMainChildMenu::MPCReport1Click() {
    const int star = MeasuredStarAtCursor();
    if (star >= 0 && DocumentServices().MpcObservation) DocumentServices().MpcObservation(*document_, star);
}

// The pop-up's Print is the main window's: it is on only when that one is.
bool TMainChildMenu::MainPrintEnabled() const {
    const TMainWindowHooks* main = document_ ? document_->MainForm() : nullptr;
    return main != nullptr && main->IsMenuItemEnabled("Print1");
}

// popup() returns at once, so the choice arrives later through the triggered signals, using what
// Prepare stored.
void TMainChildMenu::Popup(TVelmoDocument& document, TPointI currCoord, const QPoint& globalPos) {
    Prepare(document, currCoord);
    popup(globalPos);
}

void TMainChildMenu::AstromAllow1Click() {
    // The new state is the opposite of the document's, not of the tick, which Qt has already
    // flipped; the tick is then set from what the document reports.
    document_->SetAstrometryAllowed(!document_->AstrometryEnabled());
    Item("AstromAllow1")->setChecked(document_->AstrometryEnabled());
    if (TImageView* view = document_->ImageView()) view->DrawView();
    if (TMainWindowHooks* main = document_->MainForm()) main->ShowStatusMessage("", 1, false);
}

void TMainChildMenu::PhotomAllow1Click() {
    document_->SetPhotometryAllowed(!document_->PhotometryEnabled());
    Item("PhotomAllow1")->setChecked(document_->PhotometryEnabled());
}

void TMainChildMenu::PaletteItemClick(int kind) {
    if (document_) document_->SetPalette(kind, 0);
}

void TMainChildMenu::Cyclic1Click() {
    TAskDialogs* ask = DocumentServices().Ask;
    if (!ask) return;
    TAskField cycles{2, 50, 4, 1, false};
    if (!ask->AskNumber(TranslateString("Cycles") + " ?", "", cycles, true)) return;
    document_->SetPalette(kPaletteSawTooth, static_cast<int>(std::trunc(cycles.Value)));
}

void TMainChildMenu::OpenPalClick() {
    // A reference to the image's own palette: OpenPalette changes it in place, so afterwards the
    // zoom view, the other views and the tone bar must be told.
    TQPalette& palette = document_->Image().Visu().Palette();
    if (!OpenPalette(parentWidget(), palette)) return;
    if (TZoomView* zoom = document_->ZoomView()) zoom->TakePalette(palette);
    document_->UpdateAllViews();
    if (TMainWindowHooks* main = document_->MainForm()) main->DrawToneBar();
}

void TMainChildMenu::MinMax1Click() {
    document_->SetVisualization(document_->VisualMode(), document_->Image().Minimum, document_->Image().Maximum);
    document_->UpdateAllViews();
    UpdateViewTitle(*document_);
}

void TMainChildMenu::Default1Click() {
    // A maximum of 4095 gives 0 to 65535, while an image within 0 to 255 gives 0 to 255. The type
    // goes back to linear as well.
    document_->SetVisualization(dtLinear, 0, DataBeyondBytes(*document_) ? 65535 : 255);
    UpdateViewTitle(*document_);
    document_->UpdateAllViews();
}

void TMainChildMenu::Userdefined2Click() {
    TAskDialogs* ask = DocumentServices().Ask;
    if (!ask) return;
    TAskField low{-1e25, 1e25, document_->VisualLow(), 1, true};
    TAskField high{-1e25, 1e25, document_->VisualHigh(), 1, true};
    if (!ask->AskTwoNumbers(TranslateString("Min , Max  Visualization range ?"), low, high, false)) return;
    const double min = std::trunc(low.Value), max = std::trunc(high.Value);
    // Compared after truncation, so 1.2 and 1.9 both become 1 and are refused, while 0.9 and 1.2
    // give 0 and 1. The negated test also refuses NaN.
    if (!(min < max)) return;
    document_->SetVisualization(document_->VisualMode(), static_cast<float>(min), static_cast<float>(max));
    UpdateViewTitle(*document_);
    document_->UpdateAllViews();
}

void TMainChildMenu::TransferItemClick(int type) {
    if (!document_) return;
    if (type == kAutoType) {
        float low = 0, high = 0;
        // Just the type is taken from this result; low and high are dropped and the document's
        // present range stays. AutoAuto1Click does the reverse.
        document_->Image().CalcAutoVisu(low, high, type);
    }
    document_->SetVisualization(type, document_->VisualLow(), document_->VisualHigh());
    document_->UpdateAllViews();
    UpdateViewTitle(*document_);
}

void TMainChildMenu::Copy1Click() {
    if (TMainWindowHooks* main = document_->MainForm()) main->ClickMenuItem("Copy1");
}

void TMainChildMenu::Paste1Click() {
    TMainWindowHooks* main = document_->MainForm();
    if (main && main->IsMenuItemEnabled("PasteSubmenu1")) main->ClickMenuItem("PasteIntoImage1");
}

void TMainChildMenu::Print1Click() {
    // MainPrintEnabled() can be true only with a main window, so MainForm() needs no check of its
    // own.
    if (MainPrintEnabled()) document_->MainForm()->ClickMenuItem("Print1");
}

void AutoAuto1Click(TVelmoDocument& document) {
    float low = 0, high = 0;
    int type = dtLinear;
    document.Image().CalcAutoVisu(low, high, type);
    document.SetVisualization(document.VisualMode(), low, high);
    document.UpdateAllViews();
    UpdateViewTitle(document);
}

// Values beyond bytes get the image's full range with the type kept; others get linear 0 to 255.
// So -5 to 300 shows as -5 to 300, and 10 to 200 as 0 to 255.
void LabStatDblClick(TVelmoDocument& document) {
    if (DataBeyondBytes(document))
        document.SetVisualization(document.VisualMode(), document.Image().Minimum, document.Image().Maximum);
    else
        document.SetVisualization(dtLinear, 0, 255);
    UpdateViewTitle(document);
    document.UpdateAllViews();
}

bool AnyLiveDialogOpen() {
    // The trichromy dialog is told of closing documents but does not hold the live-dialog lock.
    const auto& dialogs = DocumentServices().BoundDialogs;
    for (int k = 0; k < kBoundDialogCount; ++k)
        if (k != static_cast<int>(TBoundDialog::Trichromy) && dialogs[k]) return true;
    return false;
}

bool ClipboardHasImage() {
    if (ImageClipboard().Id() == 1) return true;
    TBitmap picture;
    return ClipboardGetBitmap(picture);
}

// One line per row from height - 5 at the bottom, entry 0, up to row 4, entry 255. With height 109
// span is 100, so k = 50 gives row 54 and entry 127. Height 10 is the least allowed and gives span
// 1, which keeps the division from meeting 0.
std::vector<TPalettePreviewLine> PalettePreviewLines(int width, int height) {
    std::vector<TPalettePreviewLine> lines;
    if (width < 8 || height < 10) return lines;
    const int span = height - 9;
    for (int k = 0; k <= span; ++k) lines.push_back({height - k - 5, 4, width - 5, k * 255 / span});
    return lines;
}

void PalDlgSelectionChange(TOpenPaletteDialog& dialog, const std::string& fileName) {
    TPaintBox* box = dialog.PaintBox();
    const int width = box->width(), height = box->height();
    if (width < 8 || height < 10) return;
    TQPalette palette;
    // A file that does not load, which may just be one passed over in the list, clears the preview
    // without a message.
    if (!palette.LoadFromFile(fileName)) {
        dialog.Picture = QImage();
        box->update();
        return;
    }
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(box->palette().color(QPalette::Window));
    {
        // The painter has to end before picture is handed to the dialog, hence the block of its
        // own.
        QPainter painter(&picture);
        for (const TPalettePreviewLine& line : PalettePreviewLines(width, height)) {
            painter.setPen(QColor(QRgb{palette.PackedColour(line.Entry)}));
            // Qt draws both end points, so X2 itself is left out by the - 1: a box 100 wide is
            // painted from 4 to 94.
            painter.drawLine(line.X1, line.Y, line.X2 - 1, line.Y);
        }
    }
    dialog.Picture = picture;
    box->update();
}

bool LoadPaletteOrWarn(const std::string& fileName, TQPalette& palette) {
    if (palette.LoadFromFile(fileName)) return true;
    ShowErrorMessage(TranslateString("Palette"), TranslateString("Incompatible file format"));
    return false;
}

// The process-wide current directory is the palette folder while the dialog runs and is put back
// after both OK and Cancel, before the file is loaded.
bool OpenPalette(QWidget* parent, TQPalette& palette) {
    const QString previous = QDir::currentPath();
    const QString folder = QString::fromStdString(Options().PaletteFolder());
    QDir::setCurrent(folder);
    TOpenPaletteDialog dialog(parent);
    dialog.setNameFilter("Palette files *.pal (*.pal);;Text files *.txt (*.txt)");
    dialog.setDirectory(folder);
    QObject::connect(&dialog, &QFileDialog::currentChanged, &dialog,
                     [&dialog](const QString& file) { PalDlgSelectionChange(dialog, file.toStdString()); });
    // chosen also guards first() below, which must not be called on an empty list.
    const bool chosen = dialog.Execute() && !dialog.selectedFiles().isEmpty();
    QDir::setCurrent(previous);
    return chosen && LoadPaletteOrWarn(dialog.selectedFiles().first().toStdString(), palette);
}
