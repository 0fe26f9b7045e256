// Menu states that follow the document and the clipboards. Items without their command keep
// their disabled state; check marks follow in any case.
#include "app/fMain.h"

#include "app/uQZMaster.h"
#include "core/ImaColor.h"
#include "core/ImaMask.h"
#include "views/VelmoDocument.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>

namespace {

void EnableIfCommand(QAction* item, bool enabled) {
    if (item != nullptr && item->property(kCommandProperty).toBool()) item->setEnabled(enabled);
}

void Check(QAction* item, bool checked) {
    if (item == nullptr) return;
    item->setCheckable(true);
    item->setChecked(checked);
}

bool SystemClipboardHasPicture() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data != nullptr && data->hasImage();
}

constexpr const char* kZoomItems[] = {"N121", "N251", "N331", "N501", "N661", "N1001", "N1501",
                                      "N2001", "N3001", "N4001", "N6001", "N8001", "N16001"};
constexpr const char* kColourOnlyItems[] = {"Balancecolor1", "WhiteBalance1", "ReduceFringes1", "ColorCurves1",
                                            "Saturation1", "SeparateRGB1", "SeparateCMY1", "Luminance1",
                                            "Redchannel1", "Greenchannel1", "Bluechannel1", "LRGB1"};
constexpr const char* kGreyOnlyItems[] = {"DemosaicRGB1", "DemosaicCMY1"};
constexpr const char* kActiveMaskItems[] = {"MaskSave1", "MaskInvert1", "MaskDelete1", "MaskSmooth1", "MaskCopy1",
                                            "MaskToImage1"};

} // namespace

void TMainForm::UpdateDocumentMenus(TVelmoDocument* document) {
    if (document == nullptr) document = ActiveImageDocument();
    if (document == nullptr || !document->HasView()) return;
    const int zoom = document->GetZoom();
    for (const char* name : kZoomItems) Check(Item(name), Item(name)->data().toInt() == zoom);
    Check(Item("Floatingpoint1"), document->IsFloatData());
    Check(Item("Integer1"), !document->IsFloatData());
    Check(Item("Color2"), document->IsColor());
    Check(Item("Graytones1"), !document->IsColor());
    for (const char* name : kColourOnlyItems) EnableIfCommand(Item(name), document->IsColor());
    for (const char* name : kGreyOnlyItems) EnableIfCommand(Item(name), !document->IsColor());
    const TQMask& mask = document->Image().GetMask();
    const bool activeMask = document->Image().IsMasked();
    for (const char* name : kActiveMaskItems) EnableIfCommand(Item(name), activeMask);
    EnableIfCommand(Item("MaskPaste1"), MaskClipboard().IsAllocated());
    EnableIfCommand(Item("MaskUndo1"), activeMask || mask.HasBackup());
    EnableIfCommand(Item("MaskFromImage1"), ImageWindowCount() >= 2 && !document->IsMaskImage());
    const bool annotations = document->Annotations().Count() > 0;
    EnableIfCommand(Item("AnnCopyTo1"), annotations);
    EnableIfCommand(Item("AnnDeleteAll1"), annotations);
}

void TMainForm::UpdatePasteItems() {
    const bool canPaste = ImageClipboard().Id() == 1 || SystemClipboardHasPicture();
    if (QMenu* paste = Menu("Edit1/Paste")) paste->menuAction()->setEnabled(canPaste);
    for (const char* name : {"PasteAsNew1", "PasteIntoSelection1", "PasteIntoImage1"})
        EnableIfCommand(Item(name), canPaste);
    const bool maskFilled = MaskClipboard().IsAllocated();
    EnableIfCommand(Item("Emptyclipboard1"), canPaste || maskFilled);
    EnableIfCommand(Item("MaskPaste1"), Item("MaskCreate1")->isEnabled() && maskFilled);
}
