// Help files open in the viewer the system has, or the caller learns why nothing opened.
#include "views/controls/HelpViewer.h"
#include "tests/views/controls/RecordingPrograms.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// Viewers that write their arguments, and a help file beside them.
struct HelpViewerTest : ::testing::Test, TWithApplication {
    void SetUp() override {
        QFile help(HelpFile());
        ASSERT_TRUE(help.open(QIODevice::WriteOnly));
    }
    QString HelpFile() const { return programs.FilePath("QZ6_EN.chm"); }

    TRecordingPrograms programs;
};

} // namespace

TEST_F(HelpViewerTest, TheFirstViewerFoundGetsTheFileAndTheContextItCanTake) {
    struct Case {
        QStringList viewers;
        int context;
        QString arguments;
    };
    const QString file = HelpFile();
    for (const Case& c : {Case{{"xchm"}, 326, "xchm --contextid=326 " + file}, Case{{"xchm"}, 0, "xchm " + file},
                          Case{{"xchm", "kchmviewer"}, 232, "xchm --contextid=232 " + file},
                          Case{{"kchmviewer"}, 232, "kchmviewer " + file}}) {
        for (const char* name : {"xchm", "kchmviewer", "arguments"}) programs.Remove(name);
        for (const QString& viewer : c.viewers) programs.Add(viewer);
        EXPECT_EQ(OpenHelpFile(file, c.context), "") << c.arguments.toStdString();
        EXPECT_EQ(programs.Arguments(), c.arguments);
    }
}

TEST_F(HelpViewerTest, WithoutTheFileOrAViewerTheAnswerSaysWhy) {
    EXPECT_EQ(OpenHelpFile(HelpFile(), 1), "No viewer for help files (.chm) is installed: install xchm to read the help.");
    programs.Add("xchm");
    const QString missing = programs.FilePath("QZ6_DE.chm");
    EXPECT_EQ(OpenHelpFile(missing, 1), "The help file \"" + missing + "\" is not installed.");
    EXPECT_FALSE(programs.Started());
}
