// The command layer's rules over the open image windows, with a fake document layer.
#include "app/mainwindow/fMain.h"
#include "app/smalldialogs/fSelect.h"
#include "app/uProgramForms.h"
#include "app/commands/uQZMaster.h"
#include "core/uVelmorix.h"
#include "dialogs/uDialogServices.h"
#include "tests/app/AppTestSupport.h"

#include <QMdiArea>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <utility>

namespace {

struct CommandLayerTest : ::testing::Test {
    TAppHome home;
    TQZMaster commands;
    TFakeDocumentLink link;
    QMdiArea area;
    std::vector<TFakeDocument> docs;

    CommandLayerTest() { SetCommandArea(&area); }
    ~CommandLayerTest() override { SetCommandArea(nullptr); }

    void Open(std::vector<TFakeDocument> list) {
        docs = std::move(list);
        for (TFakeDocument& d : docs) {
            d.imageWindow = area.addSubWindow(new QWidget);
            d.imageWindow->show();
            link.documents.push_back(&d);
        }
    }
    TVelmoDocument* H(int i) { return TFakeDocumentLink::Handle(docs[static_cast<size_t>(i)]); }
};

TFakeDocument Doc(int number, const char* name) {
    TFakeDocument d;
    d.number = number;
    d.name = name;
    return d;
}

} // namespace

TEST_F(CommandLayerTest, NoDocumentLayerMeansNoActiveDocument) {
    SetDocumentLink(nullptr);
    area.addSubWindow(new QWidget)->show();
    EXPECT_EQ(ImageWindowCount(), 0);
    EXPECT_EQ(ActiveDocument(), nullptr);
    TVelmoDocument* none = nullptr;
    EXPECT_FALSE(GivenOrActiveDocument(none));
    SetDocumentLink(&link);
}

TEST_F(CommandLayerTest, ToolWindowsActForTheirImageAndOtherChildrenForNone) {
    Open({Doc(1, "a.fit"), Doc(2, "b.fit")});
    QMdiSubWindow* histogram = area.addSubWindow(new QWidget);
    histogram->show();
    docs[0].toolWindows.push_back(histogram);
    QMdiSubWindow* editor = area.addSubWindow(new QWidget);
    editor->show();
    EXPECT_EQ(ImageWindowCount(), 2);
    area.setActiveSubWindow(histogram);
    EXPECT_EQ(ActiveDocument(), H(0));
    EXPECT_EQ(ActiveImageForm(), docs[0].imageWindow);
    area.setActiveSubWindow(editor);
    EXPECT_EQ(ActiveDocument(), nullptr);
    TVelmoDocument* given = H(1);
    EXPECT_TRUE(GivenOrActiveDocument(given));
    EXPECT_EQ(given, H(1));
}

TEST_F(CommandLayerTest, IterationRunsFromTheLastChildAndSearchesKeepTheLastMatch) {
    Open({Doc(1, "same.fit"), Doc(2, "b.fit"), Doc(1, "same.fit")});
    TQZMasterImages* images = QZMasterImages();
    ASSERT_TRUE(images->First());
    EXPECT_EQ(images->Documents(), (std::vector<TVelmoDocument*>{H(2), H(1), H(0)}));
    EXPECT_EQ(images->FindByTitle("#1 same.fit"), H(0));
    EXPECT_EQ(images->FindByFileName("same.fit"), H(0));
    EXPECT_EQ(images->FindByTitle("#1 Same.fit"), nullptr);
    EXPECT_EQ(images->Count(), 3);
}

TEST_F(CommandLayerTest, SecondImageIsTakenWithoutAskingForTwoAndRefusedForOne) {
    Open({Doc(1, "a.fit")});
    EXPECT_EQ(QZMasterImages()->ChooseSecondImage(H(0), "Subtract"), nullptr);
    ASSERT_EQ(home.messages.size(), 1u);
    EXPECT_EQ(home.messages[0], "Two images are required for this operation");
    TFakeDocument second = Doc(2, "b.fit");
    second.imageWindow = area.addSubWindow(new QWidget);
    second.imageWindow->show();
    link.documents.push_back(&second);
    area.setActiveSubWindow(docs[0].imageWindow);
    EXPECT_EQ(QZMasterImages()->ChooseSecondImage(H(0), "Subtract"), TFakeDocumentLink::Handle(second));
}

TEST_F(CommandLayerTest, SelectionDialogListsOthersFirstAndTheReferenceLast) {
    Open({Doc(1, "a.fit"), Doc(2, "b.fit"), Doc(3, "c.fit")});
    docs[2].height = 50;
    TFormSelect select;
    select.FillRows(H(0));
    std::vector<int> numbers;
    for (const TSelectRow& r : select.Rows()) numbers.push_back(r.number);
    EXPECT_EQ(numbers, (std::vector<int>{2, 3, 1}));
    EXPECT_EQ(select.Grid()->item(2, 1)->text(), " a.fit [Self]");
    EXPECT_EQ(select.Grid()->item(1, 2)->foreground().color(), QColor(0xD0, 0x60, 0x40));
    EXPECT_EQ(select.SelectedDocument(), H(1));
    select.PressRow(2);
    EXPECT_EQ(select.SelectedDocument(), H(2));
    EXPECT_TRUE(docs[2].selectedTitle);
    select.PressRow(3);
    EXPECT_FALSE(docs[2].selectedTitle);
    EXPECT_TRUE(docs[0].selectedTitle);
    select.SortByColumn(0);
    EXPECT_EQ(select.Rows().front().number, 1);
}

TEST_F(CommandLayerTest, SelectionDialogShowsWholeFileNames) {
    Open({Doc(1, "a.fit"), Doc(2, "M42_2026-12-17_Luminance_300s_bin1_0001.fits"), Doc(3, "b.fit")});
    TFormSelect select;
    const int width = select.width();
    select.FillRows(H(0));
    const QTableWidgetItem* longName = select.Grid()->item(0, 1);
    ASSERT_TRUE(longName->text().contains("M42_2026-12-17_Luminance_300s_bin1_0001.fits"));
    EXPECT_GE(select.Grid()->columnWidth(1), select.Grid()->fontMetrics().horizontalAdvance(longName->text()));
    EXPECT_GT(select.width(), width) << "the window grows with its column";
    EXPECT_EQ(longName->toolTip(), "M42_2026-12-17_Luminance_300s_bin1_0001.fits");
}

TEST_F(CommandLayerTest, DocumentsSeeTheRegistryAndItsAllWindowCommands) {
    Open({Doc(1, "a.fit"), Doc(2, "b.fit"), Doc(3, "c.fit")});
    docs[2].width = 60;
    TDocumentRegistry* registry = DocumentServices().Documents;
    ASSERT_NE(registry, nullptr);
    EXPECT_EQ(registry->Count(), 3);
    registry->ZoomAll(4, *H(0), true);
    EXPECT_EQ(docs[1].zoom, 4);
    EXPECT_EQ(docs[2].zoom, 0); // another size
    EXPECT_EQ(docs[0].zoom, 0); // the reference itself
    registry->PanAll(10, 20, false, *H(0));
    EXPECT_EQ(docs[2].pan, std::make_pair(10, 20));
    registry->SyncScroll(*H(1));
    EXPECT_EQ(docs[0].linkedTo, &docs[1]);
    EXPECT_EQ(docs[1].linkedTo, nullptr);
}

TEST_F(CommandLayerTest, ChoosingTheSameMouseModeAgainSwitchesItOff) {
    SetMouseMode(2);
    EXPECT_EQ(Options().Run.EditMode, 2);
    SetMouseMode(2);
    EXPECT_EQ(Options().Run.EditMode, 0);
    SetMouseMode(3);
    SetMouseMode(1);
    EXPECT_EQ(Options().Run.EditMode, 1);
    Options().Run.EditMode = 0;
}

namespace {
// "Select an image" answering from a script; an empty script cancels.
class TScriptedSelect : public TAskDialogs {
public:
    bool AskNumber(const std::string&, const std::string&, TAskField&, bool) override { return false; }
    bool AskTwoNumbers(const std::string&, TAskField&, TAskField&, bool) override { return false; }
    bool AskThreeNumbers(const std::string&, std::array<TAskField, 3>&) override { return false; }
    bool AskText(const std::string&, std::string&, bool) override { return false; }
    TVelmoDocument* SelectImage(TVelmoDocument*, const std::string&) override {
        ++Asked;
        if (Answers.empty()) return nullptr;
        TVelmoDocument* answer = Answers.front();
        Answers.erase(Answers.begin());
        return answer;
    }
    std::vector<TVelmoDocument*> Answers;
    int Asked = 0;
};
} // namespace

TEST_F(CommandLayerTest, Blink3TakesTheRemainingThirdImageAndAsksForItAmongMore) {
    TScriptedSelect select;
    TAskDialogs* previousAsk = std::exchange(DocumentServices().Ask, &select);
    std::vector<TVelmoDocument*> shown;
    DialogServices().ShowBlink3 = [&shown](TVelmoDocument& a, TVelmoDocument& b, TVelmoDocument& c) {
        shown = {&a, &b, &c};
    };
    const auto add = [this](TFakeDocument& d) {
        d.imageWindow = area.addSubWindow(new QWidget);
        d.imageWindow->show();
        link.documents.push_back(&d);
        return TFakeDocumentLink::Handle(d);
    };
    Open({Doc(1, "a.fit"), Doc(2, "b.fit")});
    area.setActiveSubWindow(docs[0].imageWindow);
    QZMasterModalCommand()->Blink3();
    ASSERT_EQ(home.messages.size(), 1u);
    EXPECT_EQ(home.messages[0], "Three images are required for this operation");
    EXPECT_EQ(select.Asked, 0);

    TFakeDocument third = Doc(3, "c.fit");
    TVelmoDocument* c = add(third);
    area.setActiveSubWindow(docs[1].imageWindow);
    select.Answers = {c};
    QZMasterModalCommand()->Blink3();
    EXPECT_EQ(shown, (std::vector<TVelmoDocument*>{H(1), c, H(0)}));
    EXPECT_EQ(docs[1].broughtToFront, 1);
    EXPECT_EQ(select.Asked, 1);

    TFakeDocument fourth = Doc(4, "d.fit");
    TVelmoDocument* d = add(fourth);
    area.setActiveSubWindow(docs[0].imageWindow);
    shown.clear();
    select.Answers = {c}; // the question for the third is cancelled
    QZMasterModalCommand()->Blink3();
    EXPECT_TRUE(shown.empty());
    select.Answers = {c, d};
    QZMasterModalCommand()->Blink3();
    EXPECT_EQ(shown, (std::vector<TVelmoDocument*>{H(0), c, d}));
    DialogServices().ShowBlink3 = nullptr;
    DocumentServices().Ask = previousAsk;
    link.documents.resize(2); // the two added here go first
}

TEST_F(CommandLayerTest, ChannelLetterFindsTheGreyImageNamingItMostOften) {
    struct TCase {
        std::vector<std::pair<const char*, bool>> names; // file name, colour
        char letter;
        int expected; // index, -1 for none
    };
    const TCase cases[] = {
        {{{"m42_r.fit", false}, {"m42_g.fit", false}, {"m42_b.fit", false}}, 'g', 1},
        // "RR" beats one R; equal counts keep the first visited (the window furthest back).
        {{{"rr.fit", false}, {"r_ha.fit", false}, {"b.fit", false}}, 'R', 0},
        {{{"red.fit", false}, {"red2.fit", false}, {"blue.fit", false}}, 'R', 1},
        // colour images are neither counted nor visited
        {{{"rrr.fit", true}, {"r.fit", false}, {"g.fit", false}, {"x.fit", false}}, 'R', 1},
        {{{"r.fit", false}, {"g.fit", false}, {"rgb.fit", true}}, 'R', -1},
        {{{"a.fit", false}, {"g.fit", false}, {"b.fit", false}}, 'R', -1},
    };
    for (const TCase& c : cases) {
        for (QMdiSubWindow* window : area.subWindowList()) delete window;
        link.documents.clear();
        std::vector<TFakeDocument> list;
        for (size_t k = 0; k < c.names.size(); ++k) {
            TFakeDocument d = Doc(static_cast<int>(k + 1), c.names[k].first);
            d.colour = c.names[k].second;
            list.push_back(d);
        }
        Open(list);
        TVelmoDocument* found = QZMasterImages()->FindByChannelLetter(c.letter);
        EXPECT_EQ(found, c.expected < 0 ? nullptr : H(c.expected)) << c.names[0].first << " " << c.letter;
        EXPECT_EQ(DocumentServices().Documents->FindByChannelLetter(c.letter), found);
    }
}
