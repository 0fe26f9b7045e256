// The plain rules of program start, status bar, progress window and small dialogs.
#include "app/mainwindow/uAccelerators.h"
#include "app/smalldialogs/uAskRules.h"
#include "app/uCommandLine.h"
#include "app/uInstanceMessage.h"
#include "app/mainwindow/uMenuTable.h"
#include "app/mainwindow/uNightView.h"
#include "app/smalldialogs/uSelectRules.h"
#include "app/mainwindow/uSizeGrip.h"
#include "app/mainwindow/uStatusRules.h"
#include "app/mainwindow/uToneBar.h"

#include <gtest/gtest.h>

#include <set>

using Strings = std::vector<std::string>;

TEST(CommandLine, EachParameterIsOneFileName) {
    const struct {
        Strings parameters, names;
    } cases[] = {
        {{"m31.fit"}, {"m31.fit"}},
        {{"my image.fit"}, {"my image.fit"}},
        {{"notes", "m42.fits"}, {"notes", "m42.fits"}},
        {{"a", "b.fits"}, {"a", "b.fits"}},
        {{"a.fit", "", "c.fts"}, {"a.fit", "c.fts"}},
        {{"lang"}, {}},
        {{"lang", "x.fit"}, {"lang", "x.fit"}},
        {{}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(CommandLineFileNames(c.parameters), c.names);
}

TEST(CommandLine, NamesBecomeAbsoluteAgainstTheCallersFolder) {
    EXPECT_EQ(AbsoluteFileNames({"a.fit", "/data/b.fit", "sub/c.fit"}, "/home/u"),
              (Strings{"/home/u/a.fit", "/data/b.fit", "/home/u/sub/c.fit"}));
    EXPECT_EQ(AbsoluteFileNames({"a.fit"}, "/"), Strings{"/a.fit"});
    EXPECT_TRUE(IsLanguageDebugStart({"lang"}));
    EXPECT_FALSE(IsLanguageDebugStart({"Lang"}));
    EXPECT_FALSE(IsLanguageDebugStart({"lang", "x.fit"}));
}

TEST(InstanceMessage, HasLengthCodeUtf16TextAndTerminator) {
    const std::vector<uint8_t> bytes = EncodeInstanceMessage(u"a\u00e9");
    const std::vector<uint8_t> expected = {10, 0, 0, 0, 0x40, 0x0A, 0, 0, 'a', 0, 0xE9, 0, 0, 0};
    EXPECT_EQ(bytes, expected);
}

TEST(InstanceMessage, ReaderTakesMessagesInAnyChunks) {
    std::vector<uint8_t> stream;
    for (const std::u16string& name : {std::u16string(u"/data/one.fit"), std::u16string(u"/d/\u0416 two.fits")}) {
        const auto m = EncodeInstanceMessage(name);
        stream.insert(stream.end(), m.begin(), m.end());
    }
    TInstanceMessageReader reader;
    for (uint8_t b : stream) ASSERT_TRUE(reader.Feed(&b, 1));
    EXPECT_EQ(reader.TakeTexts(), (std::vector<std::u16string>{u"/data/one.fit", u"/d/\u0416 two.fits"}));
    EXPECT_TRUE(reader.TakeTexts().empty());
}

TEST(InstanceMessage, ReaderRefusesMalformedStreams) {
    auto message = [](std::initializer_list<uint8_t> b) { return std::vector<uint8_t>(b); };
    const std::vector<std::vector<uint8_t>> broken = {
        message({0xFF, 0xFF, 0, 0}),                                  // too long
        message({4, 0, 0, 0, 0x40, 0x0A, 0, 0}),                      // no terminator room
        message({7, 0, 0, 0, 0x40, 0x0A, 0, 0, 'a', 0, 0}),           // odd size
        message({8, 0, 0, 0, 0x41, 0x0A, 0, 0, 'a', 0, 0, 0}),        // another data code
        message({8, 0, 0, 0, 0x40, 0x0A, 0, 0, 'a', 0, 'b', 0}),      // no terminator
        message({10, 0, 0, 0, 0x40, 0x0A, 0, 0, 'a', 0, 0, 0, 0, 0}), // zero inside
    };
    for (const auto& bytes : broken) {
        TInstanceMessageReader reader;
        EXPECT_FALSE(reader.Feed(bytes.data(), bytes.size()));
        EXPECT_TRUE(reader.TakeTexts().empty());
    }
    TInstanceMessageReader reader; // an empty name opens nothing and breaks nothing
    const auto empty = EncodeInstanceMessage(u"");
    EXPECT_TRUE(reader.Feed(empty.data(), empty.size()));
    EXPECT_TRUE(reader.TakeTexts().empty());
}

TEST(StatusRules, StickyTextHoldsThreeSecondsAndYieldsToTheNextSticky) {
    TStatusRules rules([](int32_t) { return 0; });
    EXPECT_TRUE(rules.Accept(1, true, false, 1000));
    EXPECT_FALSE(rules.Accept(1, false, false, 2000));
    EXPECT_FALSE(rules.Accept(2, false, false, 3999));
    EXPECT_TRUE(rules.Accept(1, false, false, 4000));
    EXPECT_TRUE(rules.Accept(1, true, false, 5000));
    EXPECT_TRUE(rules.Accept(2, true, false, 5100)); // a sticky text replaces the sticky one
    EXPECT_FALSE(rules.Accept(1, false, false, 5200));
}

TEST(StatusRules, StartupWarningHoldsTheRightLabelUntilTheDrawHits) {
    int32_t next = 0;
    TStatusRules rules([&next](int32_t n) {
        EXPECT_EQ(n, 200);
        return next;
    });
    rules.SetStartupWarning(true);
    EXPECT_TRUE(rules.Accept(1, false, false, 0));
    EXPECT_FALSE(rules.Accept(2, false, false, 0));
    next = 100;
    EXPECT_FALSE(rules.Accept(2, false, true, 0)); // an empty text never ends the warning
    EXPECT_TRUE(rules.StartupWarning());
    EXPECT_FALSE(rules.Accept(2, false, false, 0)); // this one is still dropped, but ends it
    EXPECT_FALSE(rules.StartupWarning());
    EXPECT_TRUE(rules.Accept(2, false, false, 0));
}

TEST(StatusRules, RightLabelHidesBelow418Pixels) {
    const TStatusLayout wide = LayoutStatusPanel(600, 22, 22, 19);
    EXPECT_TRUE(wide.rightVisible);
    EXPECT_EQ(wide.bevelWidth, 195);
    EXPECT_EQ(wide.labelWidth, 182);
    EXPECT_EQ(wide.gripLeft, 579);
    EXPECT_EQ(wide.gripTop, 4);
    EXPECT_FALSE(LayoutStatusPanel(417, 22, 22, 19).rightVisible);
    EXPECT_EQ(LayoutStatusPanel(300, 22, 22, 19).gripLeft, 379);
}

TEST(StatusRules, TheMouseModeTakesTheEndOfTheRightLabelOrOfTheLeftOne) {
    EXPECT_STREQ(MouseModeText(3), "Mask mode");
    EXPECT_STREQ(MouseModeText(0), "");
    const TStatusLayout wide = LayoutStatusPanel(600, 22, 22, 19, 60);
    EXPECT_EQ(wide.labelWidth, 182 - 68);
    EXPECT_EQ(wide.modeLeft, 404 + 114 + 8);
    EXPECT_EQ(wide.modeWidth, 60);
    EXPECT_EQ(wide.leftWidth, 396);
    const TStatusLayout narrow = LayoutStatusPanel(300, 22, 22, 19, 60);
    EXPECT_FALSE(narrow.rightVisible);
    EXPECT_EQ(narrow.leftWidth, 296 - 68);
    EXPECT_EQ(narrow.modeLeft, 4 + 228 + 8);
    EXPECT_EQ(LayoutStatusPanel(600, 22, 22, 19).modeWidth, 0);
}

static std::u16string Caption(const TAcceleratorItem& item) { return item.caption; }
static TAcceleratorItem Acc(const char16_t* caption) {
    TAcceleratorItem item;
    item.caption = caption;
    return item;
}

TEST(Accelerators, EveryCaptionGetsAFreeLetterOrItsLastOne) {
    std::vector<TAcceleratorItem> items = {Acc(u"Open"), Acc(u"Optimize"), Acc(u"&Save"), Acc(u"Oops"),
                                           Acc(u"X"),    Acc(u"Op po"),    Acc(u"Opt")};
    AssignAccelerators(items);
    EXPECT_EQ(Caption(items[0]), u"&Open");
    EXPECT_EQ(Caption(items[1]), u"O&ptimize");
    EXPECT_EQ(Caption(items[2]), u"&Save"); // kept, and reserves nothing
    EXPECT_EQ(Caption(items[3]), u"Oop&s");
    EXPECT_EQ(Caption(items[4]), u"X");     // one character: none
    EXPECT_EQ(Caption(items[5]), u"Op p&o"); // the blank never serves; all used: the last one
    EXPECT_EQ(Caption(items[6]), u"Op&t");
}

TEST(Accelerators, SubmenusStartAFreshTableUnlessExcluded) {
    std::vector<TAcceleratorItem> items(2);
    items[0].caption = u"Reopen";
    items[0].excluded = true;
    items[0].items = {Acc(u"/home/a.fit")};
    items[1].caption = u"Rotate";
    items[1].items = {Acc(u"Right"), Acc(u"Rear")};
    AssignAccelerators(items);
    EXPECT_EQ(items[0].caption, u"&Reopen");
    EXPECT_EQ(items[0].items[0].caption, u"/home/a.fit");
    EXPECT_EQ(items[1].caption, u"R&otate");
    EXPECT_EQ(items[1].items[0].caption, u"&Right");
    EXPECT_EQ(items[1].items[1].caption, u"R&ear");
}

TEST(NightView, ReddishAndDimmedSets) {
    TNightColors read{};
    read.fill(0x808080);
    read[0] = 0x0A0B0C; // index 5, blue 0A green 0B red 0C
    read[3] = 0xFFFFFF; // index 12, the workspace
    const TNightSets sets = MakeNightSets(read);
    EXPECT_EQ(sets.sets[0], read);
    EXPECT_EQ(sets.sets[1][0], 0x02020Cu);
    EXPECT_EQ(sets.sets[2][0], 0x020304u);
    EXPECT_EQ(sets.sets[2][3], 0x404040u);
    EXPECT_EQ(sets.sets[1][3], 0x3F3FFFu);
    const TNightSets dark = MakeNightSets(TNightColors{});
    EXPECT_EQ(dark.sets[2][0], 0u); // not below 0
}

TEST(SizeGrip, WhiteFaceGivesGreyDotsAndWhiteLights) {
    const TSizeGripPixels p = DrawSizeGripPixels(0xFFFFFF);
    auto at = [&p](int x, int y) { return p[static_cast<size_t>(y * kSizeGripSize + x)]; };
    EXPECT_EQ(at(10, 2), 0xC7C7C7u);
    EXPECT_EQ(at(11, 3), 0xC7C7C7u);
    EXPECT_EQ(at(12, 3), 0xFFFFFFu);
    EXPECT_EQ(at(0, 0), 0xFFFFFFu);
    const TSizeGripPixels grey = DrawSizeGripPixels(0x808080);
    EXPECT_EQ(grey[static_cast<size_t>(3 * kSizeGripSize + 12)], 0x909090u); // light L
    EXPECT_EQ(grey[static_cast<size_t>(2 * kSizeGripSize + 10)], 0x484848u); // dark dot
    int darkCount = 0;
    for (uint32_t c : grey) darkCount += c == 0x484848u;
    EXPECT_EQ(darkCount, 24);
}

static TSelectRow Row(int number, const char* name, int w, int h, std::optional<double> jd = {}) {
    TSelectRow r;
    r.number = number;
    r.shortName = name;
    r.width = w;
    r.height = h;
    r.jd = jd;
    return r;
}

static std::vector<int> Numbers(const std::vector<TSelectRow>& rows) {
    std::vector<int> n;
    for (const auto& r : rows) n.push_back(r.number);
    return n;
}

TEST(SelectRules, CellTexts) {
    TSelectRow r = Row(3, "m31.fit", 100, 200);
    r.date = "2024-05-31T21:07:00 ";
    r.reference = true;
    EXPECT_EQ(SelectCellText(r, 0, "[Self]"), " #3");
    EXPECT_EQ(SelectCellText(r, 1, "[Self]"), " m31.fit [Self]");
    EXPECT_EQ(SelectCellText(r, 2, "[Self]"), " 100 x 200");
    EXPECT_EQ(SelectCellText(r, 3, "[Self]"), " 2024-05-31 21:07:00 ");
    EXPECT_TRUE(SelectSizeDiffers(r, 100, 150));
    EXPECT_FALSE(SelectSizeDiffers(r, 100, 200));
    EXPECT_FALSE(SelectSizeDiffers(r, 0, 0));
}

TEST(SelectRules, HeaderClicksAlternateAndSizesSortByWidthThenHeight) {
    std::vector<TSelectRow> rows = {Row(1, "b", 100, 200), Row(2, "A", 100, 150), Row(3, "c", 50, 900)};
    TSelectSortState state;
    const bool first = state.ClickDescending(2);
    SortSelectRows(rows, 2, first);
    EXPECT_EQ(Numbers(rows), (std::vector<int>{3, 2, 1}));
    const bool second = state.ClickDescending(2);
    EXPECT_TRUE(second);
    SortSelectRows(rows, 2, second);
    EXPECT_EQ(Numbers(rows), (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(state.ClickDescending(2));
    EXPECT_FALSE(state.ClickDescending(1)); // another header starts ascending
    SortSelectRows(rows, 1, false);
    EXPECT_EQ(Numbers(rows), (std::vector<int>{2, 1, 3}));
}

TEST(SelectRules, DateSortKeepsUndatedRowsWhereTheyStand) {
    std::vector<TSelectRow> rows = {Row(1, "a", 1, 1, 2460000.5), Row(2, "b", 1, 1), Row(3, "c", 1, 1, 2459000.5)};
    SortSelectRows(rows, 3, false);
    EXPECT_EQ(Numbers(rows), (std::vector<int>{1, 2, 3}));
    std::vector<TSelectRow> dated = {Row(1, "a", 1, 1, 2460000.5), Row(3, "c", 1, 1, 2459000.5)};
    SortSelectRows(dated, 3, false);
    EXPECT_EQ(Numbers(dated), (std::vector<int>{3, 1}));
    EXPECT_TRUE(IsSelectDoubleClick(2, 1400, 2, 1000));
    EXPECT_FALSE(IsSelectDoubleClick(2, 1600, 2, 1000));
    EXPECT_FALSE(IsSelectDoubleClick(3, 1100, 2, 1000));
}

TEST(AskRules, RecallOffersTheLastAcceptedValueForTheSameCaption) {
    TAskRecall<double> recall;
    EXPECT_EQ(recall.Offer("Sigma ?", true, 2.0), 2.0);
    recall.Accept("Sigma ?", 3.5);
    EXPECT_EQ(recall.Offer("Sigma ?", true, 2.0), 3.5);
    EXPECT_EQ(recall.Offer("Sigma ?", false, 2.0), 2.0);
    EXPECT_EQ(recall.Offer("Radius ?", true, 2.0), 2.0);
    EXPECT_EQ(recall.Offer("", true, 2.0), 2.0);
    EXPECT_EQ(AskIntValue(2.5), 2);
    EXPECT_EQ(AskIntValue(3.5), 4);
    EXPECT_EQ(AskIntValue(-2.7), -3);
    EXPECT_EQ(AskIntValue(1e300), 2147483647);
}

TEST(AskRules, RectangleAroundAPoint) {
    const TIntRectangle r = RectAround(100, 50, 11, 10);
    EXPECT_EQ(r.x1, 95);
    EXPECT_EQ(r.y1, 45);
    EXPECT_EQ(r.x2, 105);
    EXPECT_EQ(r.y2, 54);
}

TEST(AskRules, BordersAndNewSizes) {
    EXPECT_EQ(BorderNewSize(TBorderMethod::Cut, 1000, 10, 30), 960);
    EXPECT_EQ(BorderNewSize(TBorderMethod::Add, 1000, 10, 30), 1040);
    int32_t right = 0, left = 0;
    BorderSplit(TBorderMethod::Cut, 1000, 900, 30 - 10, right, left);
    EXPECT_EQ(right, 60);
    EXPECT_EQ(left, 40);
    BorderSplit(TBorderMethod::Add, 1000, 1005, 0, right, left);
    EXPECT_EQ(right, 2); // 2.5 rounds to even
    EXPECT_EQ(left, 3);
}

TEST(AskRules, PrintedPictureFitsTheScaledPageCentred) {
    const TPrintPlace half = PlacePrintedBitmap(4000, 6000, 1000, 500, 50);
    EXPECT_EQ(half.left, 1000);
    EXPECT_EQ(half.top, 2500);
    EXPECT_EQ(half.width, 2000);
    EXPECT_EQ(half.height, 1000);
    const TPrintPlace tall = PlacePrintedBitmap(4000, 6000, 500, 3000, 100);
    EXPECT_EQ(tall.height, 6000);
    EXPECT_EQ(tall.width, 1000);
    EXPECT_EQ(tall.left, 1500);
    EXPECT_EQ(PlacePrintedBitmap(4000, 6000, 0, 0, 100).width, 0);
}

TEST(MenuTable, NamesAreUniqueAndToolbarsMirrorExistingItems) {
    std::set<std::string> names;
    for (const TMenuEntry& e : MenuEntries()) EXPECT_TRUE(names.insert(e.name).second) << e.name;
    for (auto list : {MainToolbarItems(), SecondToolbarItems(), ThirdToolbarItems()})
        for (const char* item : list) {
            if (std::string(item) == "|") continue;
            EXPECT_TRUE(names.count(item)) << item;
        }
    EXPECT_EQ(MainToolbarItems().size(), 31u);
    EXPECT_EQ(ToolbarShortCaption("As new image", "PasteAsNew1"), "Paste");
    EXPECT_EQ(ToolbarShortCaption("Zoom +     [ + ]", "ZoomPlus"), "Zoom +");
    EXPECT_EQ(ToolbarShortCaption("  &Find stars ", "Findstars1"), "Find stars");
}

TEST(ToneBar, ArrowsFollowTheLogarithmicMapAndTheRampIsGrey) {
    // p = 2..(B - h) through log: the low end at the bottom, the high end at the top.
    EXPECT_EQ(ToneArrowTop(0, 0, 1000, 256, 11), 256 - 9);
    EXPECT_EQ(ToneArrowTop(1000, 0, 1000, 256, 11), 0);
    const int middle = ToneArrowTop(500, 0, 1000, 256, 11);
    // u = 1 + (e^2 - 1) / 2 = 4.1945, p = ln(u) / 2 x 247 = 177.07
    EXPECT_EQ(middle, 256 - 177 - 9);
    EXPECT_EQ(ToneGreyLine(0), 0xFFFFFFu);
    EXPECT_EQ(ToneGreyLine(255), 0u);
}
