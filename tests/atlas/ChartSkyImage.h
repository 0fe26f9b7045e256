#pragma once
// What the identification tests of image stars with the atlas share: an image of chart stars
// (about the centre of the default sky field, RA 120, Dec 35, rendered through a tangent
// projection about that centre), the active image and a "Find stars" dialog that asks nothing.
#include "tests/atlas/ChartViewFakes.h"
#include "tests/engine/SyntheticSky.h"
#include "tests/views/NullDocumentRegistry.h"
#include "views/DocumentServices.h"
#include "views/VelmoDocument.h"

#include <cstring>
#include <memory>
#include <random>
#include <vector>

struct TChartSky {
    TSkyField Field;
    std::vector<TPlateSolveSource> Sources;
    std::vector<TSkyItem> Items; // the same stars for a chart provider
};

// count stars of magnitude 8 on, 0.2 apart, on 0.6 x 0.4 degrees; the image is 600 x 400 pixels
// of 4 arc-seconds turned by 20 degrees.
inline TChartSky RandomChartSky(int count, uint32_t seed) {
    TChartSky sky;
    sky.Field.Width = 600;
    sky.Field.Height = 400;
    sky.Field.Scale = 4;
    sky.Field.Rotation = 20;
    std::mt19937 generator(seed);
    for (int i = 0; i < count; ++i) {
        const double ra = sky.Field.Ra + (generator() / 4294967296.0 - 0.5) * 0.6;
        const double dec = sky.Field.Dec + (generator() / 4294967296.0 - 0.5) * 0.4;
        sky.Sources.push_back({ra, dec, 8 + 0.2 * i});
        sky.Items.push_back(FakeStar(ra, dec, static_cast<float>(8 + 0.2 * i)));
    }
    return sky;
}

// A document of the sources rendered on the field.
inline std::unique_ptr<TVelmoDocument> ChartSkyDocument(const TSkyField& field,
                                                        const std::vector<TPlateSolveSource>& sources) {
    const std::unique_ptr<TStarField> rendered = RenderSky(field, sources);
    std::unique_ptr<TVelmoDocument> document = CreateEmptyDocument(field.Width, field.Height, false, true);
    std::memcpy(document->Image().Plane1().Data(), rendered->image.Plane1().Data(),
                sizeof(float) * field.Width * field.Height);
    return document;
}

class TActiveImage : public TNullDocumentRegistry {
public:
    TVelmoDocument* ActiveDocument() override { return Active; }
    int Count() const override { return Active != nullptr; }
    TVelmoDocument* Active = nullptr;
};

class TQuietFindStars : public TFindStarsDialog {
public:
    bool ShowModal() override { return true; }
    TFindStarsSettings Settings() const override { return Values; }
    void SetSettings(const TFindStarsSettings& settings) override { Values = settings; }
    TFindStarsSettings Values{40, 1.0, 10.0, 5.0, 1e20, 0, 0};
};
