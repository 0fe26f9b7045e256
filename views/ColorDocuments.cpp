#include "views/ColorDocuments.h"

#include "core/ImaColor.h"
#include "engine/IPColor.h"
#include "views/VelmoDocument.h"

#include <string>

namespace {

// A monochrome document of the source's size and properties, named from it with the suffix.
std::unique_ptr<TVelmoDocument> PlaneDocument(const TVelmoDocument& source, const std::string& suffix) {
    const TQImage& image = source.Image();
    auto document = CreateEmptyDocument(image.GetWidth(), image.GetHeight(), false, false);
    if (!document) return nullptr;
    image.CopyPropertiesTo(document->Image(), true, true, true);
    document->SetFileName(source.FileName());
    document->Rename(source.NameWithExtension("") + suffix + ".fit");
    return document;
}

// target := (a + b) / 2, pixel by pixel.
void MeanOf(TBWImage& target, const TBWImage& a, const TBWImage& b) {
    float* t = target.Data();
    for (int64_t i = 0, n = target.Count(); i < n; ++i) t[i] = (a.Data()[i] + b.Data()[i]) / 2;
}

} // namespace

std::unique_ptr<TVelmoDocument> CreateDemosaicDocument(const TBWImage& raw, int mode) {
    int width, height;
    DemosaicSize(mode, raw.Width(), raw.Height(), width, height);
    return CreateEmptyDocument(width, height, DemosaicIsColour(mode), false);
}

bool SplitColorPlanes(const TVelmoDocument& document, std::unique_ptr<TVelmoDocument>& docR,
                      std::unique_ptr<TVelmoDocument>& docG, std::unique_ptr<TVelmoDocument>& docB, bool cmy) {
    const TQImage& image = document.Image();
    if (!image.IsColor()) return false;
    std::unique_ptr<TVelmoDocument>* outs[3] = {&docR, &docG, &docB};
    const char* suffixes[3] = {cmy ? "_M" : "_R", cmy ? "_Y" : "_G", cmy ? "_C" : "_B"};
    for (int i = 0; i < 3; ++i) {
        *outs[i] = PlaneDocument(document, suffixes[i]);
        if (*outs[i]) continue;
        for (auto* out : outs) out->reset();
        return false;
    }
    const TBWImage &red = image.RedPlane(), &green = image.Plane1(), &blue = image.BluePlane();
    if (!cmy) {
        red.CopyDataTo(docR->Image().Plane1());
        green.CopyDataTo(docG->Image().Plane1());
        blue.CopyDataTo(docB->Image().Plane1());
        return true;
    }
    MeanOf(docR->Image().Plane1(), red, blue);
    MeanOf(docG->Image().Plane1(), green, red);
    MeanOf(docB->Image().Plane1(), blue, green);
    for (auto* out : outs) (*out)->RoundPixels();
    return true;
}

bool ExtractColorPlane(const TVelmoDocument& document, std::unique_ptr<TVelmoDocument>& newDocument, int channel) {
    static const char* const suffixes[4] = {"_L", "_R", "_G", "_B"};
    const bool plane = channel >= 1 && channel <= 3;
    newDocument = PlaneDocument(document, suffixes[plane ? channel : 0]);
    if (!newDocument) return false;
    const TQImage& image = document.Image();
    TBWImage& target = newDocument->Image().Plane1();
    if (channel == 1) image.RedPlane().CopyDataTo(target);
    else if (channel == 2) image.Plane1().CopyDataTo(target);
    else if (channel == 3) image.BluePlane().CopyDataTo(target);
    else {
        const float *r = image.RedPlane().Data(), *g = image.Plane1().Data(), *b = image.BluePlane().Data();
        float* t = target.Data();
        for (int64_t i = 0, n = target.Count(); i < n; ++i) t[i] = 0.3f * r[i] + 0.59f * g[i] + 0.11f * b[i];
    }
    newDocument->RoundPixels();
    return true;
}
