// The Sun and the planets in the star atlas window: found by name, drawn where the hit table
// holds them, named under the mouse and sent to the telescope.
#include "atlas/qt/fChart.h"
#include "core/LibNumeric.h"
#include "atlas/qt/fGoto.h"

#include "atlas/uPlanetsProvider.h"
#include "atlas/uTelescopeLink.h"
#include "core/uVelmorix.h"
#include "tests/atlas/AtlasTestSupport.h"
#include "tests/views/controls/TestApplication.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>

namespace {
class FormChartPlanets : public TWithApplication, public ::testing::Test {
protected:
    FormChartPlanets() {
        saved = Options().Atlas;
        Options().Atlas.LastRA = 10;
        Options().Atlas.LastDe = 0;
        Options().Atlas.LastFOV = 2;
        Options().Atlas.LastJD = kDate;
        Options().Atlas.ShowLabel = false;
        window = std::make_unique<TFormChart>(nullptr, nullptr, [](const TCatalogOptions&, const TCatalogOptions&) {
            TChartProviders made;
            made.Slots[kSlotSolarSystem] = std::make_unique<TSolarSystemProvider>();
            return made;
        });
        window->show();
        window->resize(650, 426);
    }
    ~FormChartPlanets() override {
        SetPluginCommandLink(nullptr);
        window.reset();
        delete FindDialog();
        Options().Atlas = saved;
    }
    // Find with that text, confirmed.
    void Find(const QString& text) {
        QTimer::singleShot(0, [text] {
            FindDialog()->CBFind()->setEditText(text);
            FindDialog()->Button("ButOK")->click();
        });
        window->ButFindClick();
    }

    static constexpr double kDate = 2452584.066; // 2002-11-08, a row of the reference table
    TAtlasOptions saved;
    std::unique_ptr<TFormChart> window;
};
} // namespace

TEST_F(FormChartPlanets, FindCentresOnJupiterWhichTheChartDrawsAndSendsToTheTelescope) {
    TReferenceRow jupiter;
    for (const auto& row : ReadReference("planet_places.values", true))
        if (row.Key == "Jupiter" && row.Values[0] == kDate) jupiter = row;
    ASSERT_EQ(jupiter.Values.size(), 5u);

    Find("jupiter");
    const double degree = kDegree;
    EXPECT_LT(SeparationArcsec(FindDialog()->FoundRA() * degree, FindDialog()->FoundDec() * degree,
                               jupiter.Values[1] * degree, jupiter.Values[2] * degree),
              1);
    EXPECT_EQ(FindDialog()->Label("LabKind")->text().left(8), "Planet, ");
    const TChartView& view = window->View();
    EXPECT_NEAR(view.Chart.CenterRA, FindDialog()->FoundRA(), 1e-9);

    // The hit table holds Jupiter at the chart's centre, and the chart is drawn there.
    const TSkyHit* found = nullptr;
    for (int i = 0; i < view.HitCount(); ++i) {
        TSkyItem item;
        view.Hits()[i].Provider->GetItem(view.Hits()[i].Index, item);
        if (item.Kind == kSkyPlanet && item.Name == "Jupiter") found = &view.Hits()[i];
    }
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->X, view.Width() / 2);
    EXPECT_EQ(found->Y, view.Height() / 2);
    const TBitmap& bitmap = view.Bitmap();
    EXPECT_NE(bitmap.GetPixel(found->X, bitmap.Height() - found->Y - 1) & 0xFFFFFF, 0u);
    EXPECT_EQ(bitmap.GetPixel(found->X + 40, bitmap.Height() - found->Y - 1) & 0xFFFFFF, 0u);

    QTest::mouseMove(window->PBoxCh(), QPoint(found->X + 1, found->Y));
    EXPECT_TRUE(window->SBInfo()->text().endsWith("Planet Jupiter")) << window->SBInfo()->text().toStdString();

    intptr_t ra = 0, dec = 0;
    SetPluginCommandLink([&](int32_t kind, intptr_t p1, intptr_t p2, intptr_t) {
        if (kind == 2) ra = p1, dec = p2;
        return 0;
    });
    window->Button("ButScope")->click();
    EXPECT_NEAR(ra * 1e-6, jupiter.Values[1], 1.0 / 3600);
    EXPECT_NEAR(dec * 1e-6, jupiter.Values[2], 1.0 / 3600);
}

TEST_F(FormChartPlanets, TheSunIsFoundAndNamedByItsKindAlone) {
    Find("Sun");
    EXPECT_EQ(FindDialog()->Label("LabKind")->text().left(5), "Sun, ");
    const TChartView& view = window->View();
    QTest::mouseMove(window->PBoxCh(), QPoint(view.Width() / 2, view.Height() / 2));
    EXPECT_TRUE(window->SBInfo()->text().endsWith("   Sun")) << window->SBInfo()->text().toStdString();
}
