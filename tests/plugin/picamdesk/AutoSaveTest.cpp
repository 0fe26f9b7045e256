// A window's tagged controls in its store file: the lines written, written once, read back, and
// the program's store lines meant for the window.
#include "core/LibAutosave.h"
#include "plugin/picamdesk/common/uAutoSave.h"
#include "tests/views/controls/TestApplication.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QWidget>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <iterator>

namespace {

struct AutoSaveTest : TWithApplication, ::testing::Test {
    QWidget window;
    QLineEdit* edit = new QLineEdit(&window);
    QCheckBox* check = new QCheckBox(&window);
    QComboBox* combo = new QComboBox(&window);
    QLineEdit* untagged = new QLineEdit(&window);
    TAutoSave store;
    const std::string name = "autosave-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".ini";

    AutoSaveTest() {
        window.setObjectName("FormQCCD");
        edit->setProperty("tag", 1003);
        check->setProperty("tag", 1010);
        combo->setProperty("tag", 1003);
        combo->addItems({"a", "b", "c"});
        untagged->setProperty("tag", 1100);
    }
    ~AutoSaveTest() override { std::remove(TAutoSave::FilePath(name).c_str()); }
    std::string FileText() const {
        std::ifstream in(TAutoSave::FilePath(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    void WriteFile(const std::string& text) const { std::ofstream(TAutoSave::FilePath(name), std::ios::binary) << text; }
};

TEST_F(AutoSaveTest, LinesOfTheTaggedControlsThenTheWindowsValues) {
    edit->setText("12.5");
    check->setChecked(true);
    combo->setCurrentIndex(2);
    untagged->setText("not stored");
    store.TagInteger = 7;
    store.TagString = "QHY";
    store.SaveToFile(name, window);
    EXPECT_EQ(FileText(), "1003->12.5\n1010->1\n1003->2\n9990->7\n9991->QHY\n");
}

// A window it owns (the panel owns the telescope window) keeps a store of its own.
TEST_F(AutoSaveTest, TheControlsOfAnOwnedWindowAreNeitherStoredNorLoaded) {
    auto* owned = new QWidget(&window, Qt::Tool);
    auto* foreign = new QLineEdit(owned);
    foreign->setProperty("tag", 1003);
    foreign->setText("other window");
    edit->setText("mine");
    store.SaveToFile(name, window);
    EXPECT_EQ(FileText().find("other window"), std::string::npos);
    WriteFile("1003->loaded\n");
    store.LoadFromFile(name, window);
    EXPECT_EQ(edit->text(), "loaded");
    EXPECT_EQ(foreign->text(), "other window");
}

// Every write replaces the file with a new one, so the same inode means no write.
TEST_F(AutoSaveTest, AnUnchangedStoreIsNotWrittenAgain) {
    auto inode = [&] {
        struct stat status {};
        return ::stat(TAutoSave::FilePath(name).c_str(), &status) == 0 ? status.st_ino : 0;
    };
    store.SaveToFile(name, window);
    const auto first = inode();
    ASSERT_NE(first, 0u);
    store.SaveToFile(name, window);
    EXPECT_EQ(inode(), first);
    check->setChecked(true);
    store.SaveToFile(name, window);
    EXPECT_NE(inode(), first);
    EXPECT_EQ(FileText().substr(0, 17), "1003->\n1010->1\n10");
}

TEST_F(AutoSaveTest, LoadSetsEveryControlOfTheTagAndTheWindowsValues) {
    combo->setCurrentIndex(2);
    WriteFile("1003->abc\r\n1010->5\n9990->42\n9991->ZWO ASI\nshort\n12345678\n");
    store.LoadFromFile(name, window);
    EXPECT_EQ(edit->text(), "abc");
    EXPECT_EQ(combo->currentIndex(), 0); // no number: 0
    EXPECT_TRUE(check->isChecked());
    EXPECT_EQ(store.TagInteger, 42);
    EXPECT_EQ(store.TagString, "ZWO ASI");
    store.LoadFromFile("absent.ini", window);
    EXPECT_EQ(edit->text(), "abc");
}

TEST_F(AutoSaveTest, ProgramStoreLinesReachTheControlsTaggedForIt) {
    QLineEdit* exposure = new QLineEdit(&window);
    exposure->setObjectName("EditExposure");
    exposure->setProperty("tag", kAutosaveTag);
    WriteFile(TAutosaver::EncodeControlKey("FORMQCCD", "EDITEXPOSURE") + "%2.5\n" +
              TAutosaver::EncodeControlKey("FORMTELE", "EDITEXPOSURE") + "%9\n");
    store.LoadFromFile(name, window);
    EXPECT_EQ(exposure->text(), "2.5");
}

} // namespace
