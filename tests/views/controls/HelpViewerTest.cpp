// Help files open in the viewer the system has, or the caller learns why nothing opened.
#include "views/controls/HelpViewer.h"
#include "tests/views/controls/TestApplication.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A folder standing in for PATH, with viewers that write their arguments to a file.
struct HelpViewerTest : ::testing::Test, TWithApplication {
    void SetUp() override {
        savedPath = qgetenv("PATH");
        qputenv("PATH", folder.path().toLocal8Bit());
        QFile help(HelpFile());
        ASSERT_TRUE(help.open(QIODevice::WriteOnly));
    }
    void TearDown() override { qputenv("PATH", savedPath); }

    QString HelpFile() const { return folder.filePath("QZ6_EN.chm"); }
    void AddViewer(const QString& name) const {
        QFile script(folder.filePath(name));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QString("#!/bin/sh\necho \"%1 $*\" > '%2.tmp'; /bin/mv '%2.tmp' '%2'\n")
                         .arg(name, folder.filePath("arguments")).toUtf8());
        script.close();
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    }
    // What the started viewer was given, once it wrote it.
    QString Arguments() const {
        QFile file(folder.filePath("arguments"));
        if (!WaitFor([&] { return file.exists(); })) return "nothing started";
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll()).trimmed();
    }

    QTemporaryDir folder;
    QByteArray savedPath;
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
        for (const char* name : {"xchm", "kchmviewer", "arguments"}) QFile::remove(folder.filePath(name));
        for (const QString& viewer : c.viewers) AddViewer(viewer);
        EXPECT_EQ(OpenHelpFile(file, c.context), "") << c.arguments.toStdString();
        EXPECT_EQ(Arguments(), c.arguments);
    }
}

TEST_F(HelpViewerTest, WithoutTheFileOrAViewerTheAnswerSaysWhy) {
    EXPECT_EQ(OpenHelpFile(HelpFile(), 1), "No viewer for help files (.chm) is installed: install xchm to read the help.");
    AddViewer("xchm");
    const QString missing = folder.filePath("QZ6_DE.chm");
    EXPECT_EQ(OpenHelpFile(missing, 1), "The help file \"" + missing + "\" is not installed.");
    EXPECT_FALSE(QFile::exists(folder.filePath("arguments")));
}
