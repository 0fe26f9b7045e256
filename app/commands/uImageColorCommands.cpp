// The colour commands of the command layer: LRGB, splitting the planes and extracting one.
#include "app/commands/uCommandParts.h"
#include "app/commands/uQZMaster.h"
#include "core/ImaColor.h"
#include "core/LibBitmap.h"
#include "core/LibLang.h"
#include "core/LibUiHooks.h"
#include "engine/IPColor.h"
#include "views/ColorDocuments.h"
#include "views/VelmoDocument.h"

#include <utility>

void TQZMasterImage::LRGB(TVelmoDocument* document, TVelmoDocument* second) {
    if (!GivenOrActiveDocument(document)) return;
    if (second == nullptr && QZMasterImages() != nullptr)
        second = QZMasterImages()->ChooseSecondImage(document, "LRGB");
    if (second == nullptr) return;
    if (!document->Image().SameSizeAs(second->Image(), false)) {
        ShowInfoMessage(TranslateString("LRGB"), TranslateString("Images are not the same size"));
        return;
    }
    TVelmoDocument* colour = document;
    TVelmoDocument* luminance = second;
    if (!colour->IsColor()) {
        std::swap(colour, luminance);
        colour->BringToFront();
    }
    TQImage& image = colour->Image();
    TBitmap rendered;
    if (!rendered.SetSize(image.GetWidth(), image.GetHeight(), TPixelFormat::pf32bit)) {
        ShowOutOfMemoryMessage();
        return;
    }
    image.RenderToBitmap(rendered);
    colour->SaveUndo();
    LumCombine(image, luminance->Image(), rendered, luminance->VisualLow(), luminance->VisualHigh());
    image.RealFloat = luminance->IsFloatData();
    colour->SetVisualization(luminance->VisualMode(), luminance->VisualLow(), luminance->VisualHigh());
    colour->CommitChange();
}

void TQZMasterImage::SplitColors(bool cmy, TVelmoDocument* document) {
    if (!GivenOrActiveDocument(document) || !document->IsColor()) return;
    std::unique_ptr<TVelmoDocument> planes[3];
    if (!SplitColorPlanes(*document, planes[0], planes[1], planes[2], cmy)) return;
    for (auto& plane : planes) ShowWithZoomOf(std::move(plane), *document);
}

void TQZMasterImage::ExtractLuminance(int channel, TVelmoDocument* document) {
    if (!GivenOrActiveDocument(document) || !document->IsColor()) return;
    std::unique_ptr<TVelmoDocument> plane;
    if (ExtractColorPlane(*document, plane, channel)) ShowWithZoomOf(std::move(plane), *document);
}
