// Help files open in the viewer the system has, or the caller learns why nothing opened.
#include "views/controls/HelpViewer.h"
#include "tests/views/controls/RecordingPrograms.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// Viewers that write their arguments, and a help file beside them.
struct HelpViewerTest : ::testing::Test, TWithApplication {
    // The viewers are only scripts that note their arguments, so an empty file will do. It is
    // closed when the local QFile goes.
    void SetUp() override {
        QFile help(HelpFile());
        ASSERT_TRUE(help.open(QIODevice::WriteOnly));
    }
    QString HelpFile() const { return programs.FilePath("QZ6_EN.chm"); }

    // PATH points to this folder while the fixture lives, so a viewer installed on the machine
    // cannot be found by mistake.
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
    // With both viewers present xchm is taken. It gets the context as an option, which is left out
    // for 0; kchmviewer gets the file alone, even with context 232.
    for (const Case& c : {Case{{"xchm"}, 326, "xchm --contextid=326 " + file}, Case{{"xchm"}, 0, "xchm " + file},
                          Case{{"xchm", "kchmviewer"}, 232, "xchm --contextid=232 " + file},
                          Case{{"kchmviewer"}, 232, "kchmviewer " + file}}) {
        // The record goes as well as the viewers: Arguments() returns as soon as that file exists
        // and would otherwise read the previous case's.
        for (const char* name : {"xchm", "kchmviewer", "arguments"}) programs.Remove(name);
        for (const QString& viewer : c.viewers) programs.Add(viewer);
        EXPECT_EQ(OpenHelpFile(file, c.context), "") << c.arguments.toStdString();
        EXPECT_EQ(programs.Arguments(), c.arguments);
    }
}

TEST_F(HelpViewerTest, WithoutTheFileOrAViewerTheAnswerSaysWhy) {
    EXPECT_EQ(OpenHelpFile(HelpFile(), 1), "No viewer for help files (.chm) is installed: install xchm to read the help.");
    // With a viewer in place the missing file is the only reason left, so the answer names it.
    programs.Add("xchm");
    const QString missing = programs.FilePath("QZ6_DE.chm");
    EXPECT_EQ(OpenHelpFile(missing, 1), "The help file \"" + missing + "\" is not installed.");
    EXPECT_FALSE(programs.Started());
}

TEST_F(HelpViewerTest, ThePdfOpensWithTheDesktopsHandlerOrTheAnswerSaysWhereItIs) {
    const QString manual = programs.FilePath("CCDManual.pdf");
    QFile pdf(manual);
    ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
    pdf.close();
    programs.Add("xdg-open");
    // No handler chosen for PDF files: xdg-mime answers nothing.
    QFile query(programs.FilePath("xdg-mime"));
    ASSERT_TRUE(query.open(QIODevice::WriteOnly));
    query.write("#!/bin/sh\nexit 0\n");
    query.close();
    query.setPermissions(query.permissions() | QFileDevice::ExeOwner);
    EXPECT_EQ(OpenPdfFile(manual), "No program is set to open PDF files on this desktop. The manual is the file \"" + manual + "\".");
    EXPECT_FALSE(programs.Started());

    // Opening for writing empties the script but keeps its permissions, so it is still executable
    // with the new answer.
    ASSERT_TRUE(query.open(QIODevice::WriteOnly));
    query.write("#!/bin/sh\necho reader.desktop\n");
    query.close();
    EXPECT_EQ(OpenPdfFile(manual), "");
    EXPECT_EQ(programs.Arguments(), "xdg-open " + manual);
    EXPECT_EQ(OpenPdfFile(programs.FilePath("none.pdf")), "The manual \"" + programs.FilePath("none.pdf") + "\" is not installed.");
}

TEST_F(HelpViewerTest, TheViewersStartedEndWithTheProgram) {
    QFile viewer(programs.FilePath("xchm"));
    ASSERT_TRUE(viewer.open(QIODevice::WriteOnly));
    // $$ is the shell's process id, and exec puts sleep in the same process, so the id written is
    // that of the program to be ended. The paths are absolute because PATH holds only the test
    // folder.
    viewer.write(QString("#!/bin/sh\necho $$ > '%1'\nexec /bin/sleep 60\n").arg(programs.FilePath("pid")).toUtf8());
    viewer.close();
    viewer.setPermissions(viewer.permissions() | QFileDevice::ExeOwner);
    ASSERT_EQ(OpenHelpFile(HelpFile(), 326), "");
    QFile pid(programs.FilePath("pid"));
    // The shell creates the file before echo fills it, so existence alone could give an empty id.
    ASSERT_TRUE(WaitFor([&] { return pid.exists() && pid.size() > 0; }));
    ASSERT_TRUE(pid.open(QIODevice::ReadOnly));
    const QString running = "/proc/" + QString::fromUtf8(pid.readAll()).trimmed();
    EXPECT_TRUE(QFileInfo::exists(running));
    CloseHelpViewers();
    // An ended process keeps its /proc entry until its parent has waited for it, so
    // CloseHelpViewers must have done both by the time it returns.
    EXPECT_FALSE(QFileInfo::exists(running));
}
