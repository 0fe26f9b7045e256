/*
 * Opens the image and palette file dialogs for real and inspects them from inside their event
 * loops. Since running a dialog blocks, the checks are queued on a timer first and end by
 * rejecting the dialog. They cover where the extra panel lies beside or below the file list, what
 * is reset between runs, and when the folder model watches the disk.
 */
#include "views/FCDialogs.h"

#include "tests/views/controls/TestApplication.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QFileSystemModel>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
struct OpenDialogs : TWithApplication, ::testing::Test {};

// Runs Execute and closes the dialog once its event loop is running.
// The file list the dialog shows (its list and detail views share one place).
const QWidget* VisibleFileView(const QFileDialog& dialog) {
    // QFileDialog gives its two views these object names and keeps both alive, so visibility tells
    // which one is in use. Before the dialog is shown neither is visible and the result is null.
    for (const char* name : {"listView", "treeView"})
        if (const QWidget* view = dialog.findChild<QWidget*>(name); view && view->isVisible()) return view;
    return nullptr;
}

bool WatchesFolders(const QFileDialog& dialog) {
    const auto* model = dialog.findChild<QFileSystemModel*>();
    // A dialog without a folder model counts as not watching, so a test also has to see true while
    // the dialog is shown to prove anything.
    return model != nullptr && !model->testOption(QFileSystemModel::DontWatchForChanges);
}

template <class Dialog> void ExecuteAndCancel(Dialog& dialog, const std::function<void()>& whileShown = {}) {
    // The timer can't fire before Execute starts its loop. The captured references stay valid
    // because Execute returns after the reject.
    QTimer::singleShot(0, &dialog, [&] {
        if (whileShown) whileShown();
        dialog.reject();
    });
    EXPECT_FALSE(dialog.Execute());
}
} // namespace

TEST_F(OpenDialogs, ImageDialogPanelLiesBelowTheStandardControls) {
    TOpenVelmoDialog dialog;
    EXPECT_EQ(dialog.findChild<QFrame*>("PicturePanel"), dialog.PicturePanel());
    EXPECT_EQ(dialog.PicturePaintBox()->geometry(), QRect(5, 5, 180, 180));
    EXPECT_EQ(dialog.CheckPreview()->text(), "Preview");
    EXPECT_TRUE(dialog.CheckPreview()->isChecked());
    EXPECT_EQ(dialog.HeaderLabel()->geometry(), QRect(200, 28, 220, 22));
    EXPECT_TRUE(dialog.FitsHeader()->isReadOnly());
    EXPECT_EQ(dialog.FitsHeader()->objectName(), "FITS_Header");
    ExecuteAndCancel(dialog, [&] {
        EXPECT_TRUE(dialog.PicturePanel()->isVisible());
        const QWidget* list = VisibleFileView(dialog);
        ASSERT_NE(list, nullptr);
        const int panelTop = dialog.PicturePanel()->mapTo(&dialog, QPoint(0, 0)).y();
        // Both points are mapped to the dialog's coordinates, since the panel and the list have
        // different parents. The point at the list's full height is its lower edge, so the panel
        // may touch it but not overlap it.
        EXPECT_GE(panelTop, list->mapTo(&dialog, QPoint(0, list->height())).y());
    });
}

TEST_F(OpenDialogs, OldStyleShowsThePlainDialog) {
    TOpenVelmoDialog dialog;
    dialog.SetOldStyle(true);
    ExecuteAndCancel(dialog, [&] { EXPECT_FALSE(dialog.PicturePanel()->isVisible()); });
}

TEST_F(OpenDialogs, PaletteStripStartsEmptyEachTime) {
    TOpenPaletteDialog dialog;
    EXPECT_EQ(dialog.PictureLabel()->text(), "Palette:");
    EXPECT_TRUE(dialog.nameFilters().join("").startsWith("All pictures ("));
    for (int run = 0; run < 2; ++run) {
        // A picture is planted before each run, so the null check inside shows that Execute
        // cleared it and not that it was empty anyway.
        dialog.Picture = QImage(1, 256, QImage::Format_RGB32);
        ExecuteAndCancel(dialog, [&] {
            EXPECT_TRUE(dialog.Picture.isNull());
            const QWidget* list = VisibleFileView(dialog);
            ASSERT_NE(list, nullptr);
            EXPECT_GE(dialog.PicturePanel()->mapTo(&dialog, QPoint(0, 0)).x(),
                      list->mapTo(&dialog, QPoint(list->width(), 0)).x());
        });
    }
}

// Both dialogs are kept for the run: once closed, their folder model must not keep re-reading
// the folders they showed whenever another program writes there.
TEST_F(OpenDialogs, KeptDialogsWatchTheirFoldersOnlyWhileShown) {
    TOpenVelmoDialog image;
    TOpenPaletteDialog palette;
    // The casts give the list one element type; the two dialog classes differ.
    for (QFileDialog* dialog : {static_cast<QFileDialog*>(&image), static_cast<QFileDialog*>(&palette)}) {
        SCOPED_TRACE(dialog->metaObject()->className());
        EXPECT_FALSE(WatchesFolders(*dialog));
        // The second run shows that watching is switched on again after it was switched off by the
        // first close.
        for (int run = 0; run < 2; ++run) {
            bool watchedWhileShown = false;
            QTimer::singleShot(0, dialog, [&] {
                // Taken before the reject, because closing is what ends the watching.
                watchedWhileShown = WatchesFolders(*dialog);
                dialog->reject();
            });
            dialog->exec();
            EXPECT_TRUE(watchedWhileShown);
            EXPECT_FALSE(WatchesFolders(*dialog));
        }
    }
}
