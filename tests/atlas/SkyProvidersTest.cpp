#include "atlas/uSkyProviders.h"

#include "AtlasTestSupport.h"

#include <memory>
#include <vector>

namespace {
// A plate that records its freeing.
class TCountedPlate : public TSkyPlate {
public:
    TCountedPlate(std::vector<int>& freed, int id) : freed_(freed), id_(id) {}
    ~TCountedPlate() override { freed_.push_back(id_); }

private:
    std::vector<int>& freed_;
    int id_;
};
} // namespace

TEST(ItemList, FreesThePlateUsedLongestAgo) {
    std::vector<int> freed;
    std::vector<TSkyPlate*> plates;
    TItemList list;
    EXPECT_EQ(list.Capacity(), 4);
    for (int i = 0; i < 4; ++i) {
        auto plate = std::make_unique<TCountedPlate>(freed, i);
        plates.push_back(plate.get());
        list.Add("zone" + std::to_string(i), std::move(plate));
    }
    // Using zone0 makes zone1 the oldest.
    EXPECT_EQ(list.Find("ZONE0"), plates[0]);
    EXPECT_EQ(list.GetPlate(0), plates[0]);
    list.Add("zone4", std::make_unique<TCountedPlate>(freed, 4));
    EXPECT_EQ(freed, std::vector<int>{1});
    EXPECT_EQ(list.Count(), 4);
    EXPECT_EQ(list.Find("Zone1"), nullptr);
    EXPECT_EQ(list.Key(0), "ZONE4");
    EXPECT_EQ(list.GetPlate(4), nullptr);
    EXPECT_EQ(list.GetPlate(-1), nullptr);
    list.Delete(7);
    list.Delete(0);
    EXPECT_EQ(freed, (std::vector<int>{1, 4}));
    list.SetCapacity(1);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Find("zone0"), plates[0]);
    list.SetCapacity(0);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(freed.size(), 5u);
}

TEST(ItemList, FindAreaMatchesAreaKeys) {
    TItemList list;
    std::vector<int> freed;
    list.Add("01200_06000", std::make_unique<TCountedPlate>(freed, 0)); // RA 20, Dec +10
    list.Add("ab123_06000", std::make_unique<TCountedPlate>(freed, 1));
    list.Add("short", std::make_unique<TCountedPlate>(freed, 2));
    TSkyPlate* area = list.GetPlate(2);
    EXPECT_EQ(list.FindArea(10, 20.1, 10.1), area);
    EXPECT_EQ(list.GetPlate(0), area);
    // At Dec 60 RA may differ by twice the radius.
    list.Add("01200_09000", std::make_unique<TCountedPlate>(freed, 3)); // RA 20, Dec +60
    EXPECT_EQ(list.FindArea(10, 20.3, 60.1), list.GetPlate(0));
    EXPECT_EQ(list.FindArea(10, 20.5, 10), nullptr);
    EXPECT_EQ(list.FindArea(10, 20, 10.2), nullptr);
}

TEST(CatalogFile, NameMatchesWithoutCase) {
    TTempFolder folder;
    const std::string path = WriteTestFile(folder, "Zone001.Acc", "x");
    EXPECT_TRUE(CatalogFileExists(path));
    EXPECT_TRUE(CatalogFileExists(folder.Path() + "ZONE001.ACC"));
    EXPECT_EQ(CatalogFilePath(folder.Path() + "zone001.acc"), path);
    EXPECT_FALSE(CatalogFileExists(folder.Path() + "zone002.acc"));
    EXPECT_FALSE(CatalogFileExists(folder.Path() + "missing/zone001.acc"));
    EXPECT_FALSE(CatalogFileExists(""));
    // A folder is not a catalogue file.
    EXPECT_FALSE(CatalogFileExists(folder.Path()));
}
