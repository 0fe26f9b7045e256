// The telescope window's object list: catalogue look-up through the program folder's deep-sky
// file, the script queries, saving and reading back, deletion, sorting and the list's goto.
#include "FormTeleBed.h"
#include "core/LibSafeFile.h"

#include "plugin/devices/uLx200Text.h"
#include "plugin/picamdesk/telescope/uCcdObjects.h"
#include "plugin/picamdesk/common/uMisc.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

namespace {

// NGC 224 in the fixture: 00h42m44.3s +41d16m09s.
constexpr double kNgc224Ra = 10684583e-6 / 15;
constexpr double kNgc224Dec = 41269167e-6;

struct FormTeleList : TFormTeleBed {
    void SetUp() override {
        std::filesystem::copy_file(std::string(VELMORIX_TEST_DATA) + "/plugin/objects/qzdemo2.dat",
                                   home.program + "qzdemo2.dat");
        ForgetObjectFile();
    }
    void TearDown() override { ForgetObjectFile(); }
    std::string Names() const {
        std::string names;
        for (int n = 1; n <= form->ListCount(); ++n) names += form->ListQuery(3, n) + ",";
        return names;
    }
};

TEST_F(FormTeleList, CatalogueNamesComeFromTheDeepSkyFileOfTheProgramFolder) {
    Connect();
    form->Lx200J2000->setChecked(true);
    peer.replies = {{":MS#", "0"}};
    form->GotoEdit->setText("M 31");
    form->ButGo->click();
    EXPECT_EQ(peer.Take(), LX200GotoText(kNgc224Ra, kNgc224Dec, false) + ":MS#");
    EXPECT_NEAR(form->TargetRa(), kNgc224Ra, 1e-6);
    EXPECT_NEAR(form->TargetDec(), kNgc224Dec, 1e-6);
    form->GotoEdit->setText("M 33"); // NGC 598 lies beyond the file
    form->ButGo->click();
    EXPECT_EQ(peer.Take(), "");
    EXPECT_EQ(form->GotoEdit->text(), "");
    EXPECT_EQ(services.journal, std::vector<std::string>{"beep"});
}

TEST_F(FormTeleList, QueriesGiveTheCountAndSelectTheItemsTheyRead) {
    EXPECT_EQ(form->ListQuery(0, 7), "0");
    EXPECT_EQ(form->ListQuery(1, 1), "-1");
    form->GotoEdit->setText("m 31");
    form->ButAddToList->click();
    form->AddToList("VEGA", 18.6156, 38.7836);
    form->ObjectList->setCurrentItem(nullptr);
    EXPECT_EQ(form->ListQuery(1, 0), "-1");
    EXPECT_EQ(form->ObjectList->currentItem(), nullptr) << "nothing selected";
    EXPECT_EQ(form->ListQuery(0, -3), "2");
    struct {
        int kind;
        double index;
        const char* answer;
    } cases[] = {{3, 1, "M31"},          {1, 2, "18.6156"}, {2, 2.9, "38.7836"},
                 {3, 3, "-1"},           {4, 1, "-1"},      {-1, 1, "-1"},
                 {1, 1e12, "-1"},        {1, -1, "-1"},     {1, std::numeric_limits<double>::quiet_NaN(), "-1"}};
    for (const auto& c : cases) EXPECT_EQ(form->ListQuery(c.kind, c.index), c.answer) << c.kind << " " << c.index;
    EXPECT_NEAR(std::stod(form->ListQuery(1, 1)), kNgc224Ra, 1e-9);
    EXPECT_EQ(form->ObjectList->currentItem(), form->ObjectList->topLevelItem(0));
    form->ListQuery(3, 2);
    EXPECT_EQ(form->ObjectList->currentItem(), form->ObjectList->topLevelItem(1));
}

TEST_F(FormTeleList, ASavedListReadsBack) {
    form->AddToList("M31", kNgc224Ra, kNgc224Dec);
    form->AddToList("SOUTH", 23.5, -5.25);
    const std::string file = home.root + "list.txt";
    ASSERT_TRUE(form->SaveList(file));
    std::ifstream in(file);
    const std::string text(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(text, "M31          00 42 44.3   +41 16 09\n"
                    "SOUTH        23 30 00.0   -05 15 00\n");
    form->ClearList();
    EXPECT_EQ(form->ListCount(), 0);
    ASSERT_TRUE(form->LoadList(file));
    ASSERT_EQ(form->ListCount(), 2);
    EXPECT_EQ(Names(), "M31,SOUTH,");
    EXPECT_NEAR(std::stod(form->ListQuery(1, 1)), kNgc224Ra, 0.05 / 3600);
    EXPECT_NEAR(std::stod(form->ListQuery(2, 2)), -5.25, 1e-9);
    EXPECT_EQ(form->ObjectList->topLevelItem(1)->text(0), "2");

    // Bad lines are skipped; a designation is looked up.
    std::ofstream(file) << "junk line\nNGC 224\nM 33\nNAMED 1 2 3 -4 5 6";
    ASSERT_TRUE(form->LoadList(file));
    EXPECT_EQ(Names(), "M31,SOUTH,N224,NAMED,");
    EXPECT_NEAR(std::stod(form->ListQuery(2, 3)), kNgc224Dec, 1e-6);
    EXPECT_FALSE(form->LoadList(home.root + "missing.txt"));
}

TEST_F(FormTeleList, AFailedSaveLeavesTheOldList) {
    form->AddToList("M31", kNgc224Ra, kNgc224Dec);
    const std::string file = home.root + "kept.txt";
    ASSERT_TRUE(form->SaveList(file));
    std::ifstream in(file);
    const std::string before(std::istreambuf_iterator<char>(in), {});
    form->AddToList("SOUTH", 23.5, -5.25);
    {
        TScopedWriteFailure diskFull;
        EXPECT_FALSE(form->SaveList(file));
    }
    std::ifstream again(file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(again), {}), before);
}

TEST_F(FormTeleList, DeletionRenumbersAndSortingFollowsTheHourBands) {
    form->AddToList("A", 1.5, 10);
    form->AddToList("B", 0.5, 20);
    form->AddToList("C", 0.5, -20);
    EXPECT_FALSE(form->DeleteListItem(0));
    EXPECT_FALSE(form->DeleteListItem(4));
    form->SortList();
    EXPECT_EQ(Names(), "C,B,A,") << "band 0 south to north, then band 1";
    EXPECT_EQ(form->ListQuery(1, 3), "1.5");
    ASSERT_TRUE(form->DeleteListItem(1));
    EXPECT_EQ(Names(), "B,A,");
    EXPECT_EQ(form->ObjectList->topLevelItem(1)->text(0), "2");
}

TEST_F(FormTeleList, GotoTargetSendsTheSelectedItem) {
    form->AddToList("B", 2.5, 20);
    EXPECT_FALSE(form->ButGotoTarget->isEnabled()) << "not connected";
    Connect();
    form->Lx200J2000->setChecked(true);
    EXPECT_TRUE(form->ButGotoTarget->isEnabled());
    peer.replies = {{":MS#", "0"}};
    form->ButGotoTarget->click();
    EXPECT_EQ(peer.Take(), ":Sr 02:30.0#:Sd +20*00#:MS#");
    form->ClearList();
    EXPECT_FALSE(form->ButGotoTarget->isEnabled());
}

} // namespace
