#include "views/controls/DirCompo.h"

#include "tests/views/controls/ControlsTestApp.h"

#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(DirCompoRules, FolderDepthAndIndents) {
    EXPECT_EQ(FolderDepth("/"), 1);
    EXPECT_EQ(FolderDepth("/home"), 1);
    EXPECT_EQ(FolderDepth("/home/user"), 2);
    const std::vector<TFolderItem> items = FolderListItems("/home/user", {"a", "b"});
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0].path, "/");
    EXPECT_EQ(items[0].indent, 2);
    EXPECT_EQ(items[2].name, "user");
    EXPECT_EQ(items[2].indent, 10);
    EXPECT_TRUE(items[2].open);
    EXPECT_EQ(items[3].path, "/home/user/a");
    EXPECT_EQ(items[3].indent, 14);
    EXPECT_FALSE(items[3].open);
    const std::vector<TFolderItem> root = FolderListItems("/", {"etc"});
    ASSERT_EQ(root.size(), 2u);
    EXPECT_EQ(root[1].path, "/etc");
    EXPECT_EQ(root[1].indent, 10);
}

TEST(DirCompoRules, DriveKindsRefreshAndFilters) {
    EXPECT_EQ(DrivePictureForFsType("ext4"), TDirPicture::Fixed);
    EXPECT_EQ(DrivePictureForFsType("nfs4"), TDirPicture::Network);
    EXPECT_EQ(DrivePictureForFsType("iso9660"), TDirPicture::CdRom);
    EXPECT_EQ(DrivePictureForFsType("tmpfs"), TDirPicture::Floppy);
    const std::vector<TDriveEntry> drives{{"/boot", "ext4", ""}, {"/", "ext4", ""}, {"/media/usb", "vfat", ""}};
    EXPECT_EQ(DriveIndexAfterRefresh(drives, "/media/usb", true), 2);
    EXPECT_EQ(DriveIndexAfterRefresh(drives, "/media/usb", false), 1);
    EXPECT_EQ(DriveIndexAfterRefresh(drives, "/media/gone", true), 1);
    EXPECT_EQ(DriveIndexAfterRefresh({{"/data", "ext4", ""}}, "/x", true), 0);
    EXPECT_EQ(DriveIndexAfterRefresh({}, "/", true), -1);
    const std::vector<TFilterEntry> filters = ParseFilterText("FITS files|*.fit;*.fts|All files|*.*|Broken");
    ASSERT_EQ(filters.size(), 2u);
    EXPECT_EQ(filters[0].mask, "*.fit;*.fts");
    EXPECT_EQ(filters[1].text, "All files");
    const std::vector<std::string> mask = SplitMask("*.fit; *.fts;;*.*");
    const std::vector<std::string> expected{"*.fit", "*.fts", "*"};
    EXPECT_EQ(mask, expected);
}

class DirCompoTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureTestApplication();
        ASSERT_TRUE(dir_.isValid());
        QDir(dir_.path()).mkdir("beta");
        QDir(dir_.path()).mkdir("alpha");
        for (const char* name : {"m31.fit", "m42.fts", "notes.txt"}) {
            QFile f(dir_.filePath(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
    }
    QTemporaryDir dir_;
};

TEST_F(DirCompoTest, FolderListFeedsLabelAndFileList) {
    TMyDirListBox folders;
    QLabel label;
    TMyFileListBox files;
    TMyFilComboBox filter;
    QLineEdit edit;
    folders.SetDirLabel(&label);
    folders.SetFileList(&files);
    filter.SetFileList(&files);
    files.SetFileEdit(&edit);
    filter.SetFilter("FITS|*.fit;*.fts|All|*.*");
    folders.SetDirectory(dir_.path());
    const QString path = QDir::cleanPath(dir_.path());
    EXPECT_EQ(label.text(), path);
    const int depth = FolderDepth(path.toStdString());
    ASSERT_EQ(folders.count(), depth + 1 + 2);
    EXPECT_EQ(folders.item(folders.count() - 2)->text(), "alpha");
    EXPECT_EQ(folders.currentItem()->text(), QDir(path).dirName());

    QFileSystemModel* model = files.Model();
    ASSERT_TRUE(WaitFor([&] { return model->rowCount(files.rootIndex()) == 2; }));
    QStringList names = files.FileNames();
    names.sort();
    EXPECT_EQ(names, QStringList({"m31.fit", "m42.fts"}));
    filter.setCurrentIndex(1);
    ASSERT_TRUE(WaitFor([&] { return model->rowCount(files.rootIndex()) == 3; }));
    files.setCurrentIndex(model->index(dir_.filePath("notes.txt")));
    EXPECT_EQ(edit.text(), "notes.txt");
    EXPECT_EQ(files.FileName(), dir_.filePath("notes.txt"));

    folders.resize(200, 200);
    folders.show();
    folders.setCurrentRow(folders.count() - 1);
    const QImage look = folders.grab().toImage();
    const QRect r = folders.visualItemRect(folders.item(folders.count() - 1));
    EXPECT_EQ(look.pixel(r.right() - 2, r.center().y()), qRgb(0xE0, 0xE0, 0xFF)); // light blue
    emit folders.itemActivated(folders.item(folders.count() - 1));
    EXPECT_EQ(folders.Directory(), path + "/beta");
}

TEST_F(DirCompoTest, DriveBoxFallsBackToRootWhenItsDriveGoes) {
    const std::string usb = dir_.filePath("alpha").toStdString();
    std::vector<TDriveEntry> drives{{"/", "ext4", "System"}, {usb, "vfat", "Stick"}};
    TMyDrvComboBox box;
    TMyDirListBox folders;
    box.SetDriveSource([&drives] { return drives; });
    box.SetDirList(&folders);
    EXPECT_EQ(box.Drive(), "/");
    box.SetDrive(QString::fromStdString(usb));
    EXPECT_EQ(folders.Directory(), QString::fromStdString(usb));
    EXPECT_EQ(box.currentText(), QString::fromStdString(usb) + " [stick]");
    box.RefreshDrives();
    EXPECT_EQ(box.Drive(), QString::fromStdString(usb));
    drives.pop_back();
    box.RefreshDrives();
    EXPECT_EQ(box.Drive(), "/");
    EXPECT_EQ(folders.Directory(), "/");
    box.SetTextCase(TTextCase::Upper);
    EXPECT_EQ(box.currentText(), "/ [SYSTEM]");
}

} // namespace

#include "core/LibUiHooks.h"

#include <QDialog>
#include <QPushButton>
#include <QTest>

TEST(DirCompoRules, TheDriveOfAFolderIsTheLongestRootHoldingIt) {
    const std::vector<TDriveEntry> drives{{"/", "ext4", ""}, {"/media/stick", "vfat", ""}, {"/media/stick2", "vfat", ""}};
    struct Case {
        const char* folder;
        int drive;
    };
    for (const Case& c : {Case{"/home/me", 0}, Case{"/media/stick", 1}, Case{"/media/stick/lights", 1},
                          Case{"/media/stick2/x", 2}, Case{"/media/stickers", 0}})
        EXPECT_EQ(DriveIndexOfFolder(drives, c.folder), c.drive) << c.folder;
    EXPECT_EQ(DriveIndexOfFolder({}, "/home"), -1);
}

TEST_F(DirCompoTest, ATypedFolderIsTakenOnEnterAndAMissingOneIsRefusedWithAMessage) {
    const std::string stick = dir_.filePath("alpha").toStdString();
    QDir(dir_.path()).mkpath("alpha/lights");
    QDialog dialog; // Enter must not reach the default button
    dialog.setWindowTitle("Preprocessing");
    auto* ok = new QPushButton("OK", &dialog);
    ok->setDefault(true);
    auto* box = new TMyDrvComboBox(&dialog);
    TMyDirListBox folders;
    box->SetDriveSource([&stick] { return std::vector<TDriveEntry>{{"/", "ext4", "System"}, {stick, "vfat", "Stick"}}; });
    box->SetDirList(&folders);
    box->AcceptTypedFolders();
    EXPECT_EQ(box->currentText(), "/");
    std::vector<std::string> messages;
    const TMessageBoxHandler previous = SetMessageBoxHandler([&](const std::string& caption, const std::string& text, int) {
        messages.push_back(caption + ": " + text);
        return 1;
    });
    dialog.show();
    box->setFocus();
    const QString lights = QString::fromStdString(stick) + "/lights";
    box->lineEdit()->selectAll();
    QTest::keyClicks(box, lights);
    EXPECT_EQ(box->currentText(), lights) << "typed letters stay as typed";
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(folders.Directory(), lights);
    EXPECT_EQ(box->Drive(), QString::fromStdString(stick));
    EXPECT_EQ(box->currentText(), lights);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(messages.empty());

    box->lineEdit()->selectAll();
    QTest::keyClicks(box, lights + "/missing");
    QTest::keyClick(box, Qt::Key_Return);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Preprocessing: The folder \"" + lights.toStdString() + "/missing\" does not exist.");
    EXPECT_EQ(folders.Directory(), lights);
    EXPECT_EQ(box->currentText(), lights);
    SetMessageBoxHandler(previous);
}
