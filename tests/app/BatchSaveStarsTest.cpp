// "Batch save stars": an image the atlas identifies is reduced, its stars and data are saved
// beside each other and its windows close; one it does not is left alone.
#include "app/commands/uBatchSaveStars.h"

#include "atlas/qt/fChart.h"
#include "core/uVelmorix.h"
#include "tests/atlas/ChartSkyImage.h"
#include "tests/views/controls/TestApplication.h"

#include <QTemporaryDir>

#include <filesystem>

namespace {
class BatchSaveStars : public TWithApplication, public ::testing::Test {
protected:
    BatchSaveStars() {
        saved = Options().Atlas;
        Options().Atlas.LastRA = sky.Field.Ra;
        Options().Atlas.LastDe = sky.Field.Dec;
        Options().Atlas.LastFOV = 1;
        DocumentServices().Documents = &registry;
        DocumentServices().FindStarsDialog = [this] { return &findStars; };
        atlas = std::make_unique<TFormChart>(nullptr, nullptr, [this](const TCatalogOptions&, const TCatalogOptions&) {
            TChartProviders made;
            made.Slots[kSlotCatalog1] = std::make_unique<TFakeProvider>(log, sky.Items);
            return made;
        });
        atlas->show();
        atlas->resize(650, 426);
    }
    ~BatchSaveStars() override {
        atlas.reset();
        DocumentServices().Documents = nullptr;
        DocumentServices().FindStarsDialog = nullptr;
        Options().Atlas = saved;
    }
    std::unique_ptr<TVelmoDocument> Image(const TSkyField& field, const std::string& name) {
        std::unique_ptr<TVelmoDocument> document = ChartSkyDocument(field, sky.Sources);
        document->SetFileName(folder.filePath(QString::fromStdString(name)).toStdString());
        registry.Active = document.get();
        return document;
    }
    bool Exists(const char* name) const { return std::filesystem::exists(folder.filePath(name).toStdString()); }

    TAtlasOptions saved;
    TChartSky sky = RandomChartSky(24, 11);
    std::shared_ptr<TProviderLog> log = std::make_shared<TProviderLog>();
    TActiveImage registry;
    TQuietFindStars findStars;
    QTemporaryDir folder;
    std::unique_ptr<TFormChart> atlas;
};
} // namespace

TEST_F(BatchSaveStars, IdentifiedImagesAreReducedAndSaved) {
    const std::unique_ptr<TVelmoDocument> image = Image(sky.Field, "field.fits");
    ASSERT_TRUE(SolveAndSaveStars(*atlas, *image));
    EXPECT_EQ(findStars.Values.Count, 10000);
    EXPECT_TRUE(image->Image().AstroValid);
    EXPECT_TRUE(Exists("field.sta"));
    EXPECT_TRUE(Exists("field.fits"));
    EXPECT_FALSE(image->HasStarsView());
    EXPECT_EQ(atlas->MatchedDocument(), nullptr); // the closing image was forgotten
}

TEST_F(BatchSaveStars, AnImageOffTheChartIsLeftOpen) {
    const std::unique_ptr<TVelmoDocument> image = Image(sky.Field, "other.fits");
    // The chart shows another part of the sky.
    atlas->SetView(200, -20, 1);
    EXPECT_FALSE(SolveAndSaveStars(*atlas, *image));
    EXPECT_FALSE(Exists("other.sta"));
    EXPECT_FALSE(Exists("other.fits"));
    EXPECT_TRUE(image->HasStarsView());
    image->NotifyClosing();
}
