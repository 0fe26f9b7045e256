#pragma once
// The Reopen submenu of the main window: the recent list (core/uRecentList) shown as items with
// their thumbnails, kept in "QZRecentU.ini" of the configuration folder. Whoever opens or saves an
// image through a dialog enters it with AddRecentFile; a chosen item is opened again.
#include "core/uRecentList.h"

#include <QMenu>
#include <QObject>
#include <QPointer>

#include <functional>
#include <string>

class QAction;
class TMainForm;
class TVelmoDocument;

class TRecentFilesManager : public QObject {
    Q_OBJECT
public:
    explicit TRecentFilesManager(QObject* parent = nullptr);
    ~TRecentFilesManager() override;

    // The item whose submenu lists the entries; it is enabled once the list has one.
    void AttachMenu(QAction* reopenItem);
    QMenu* Submenu() const { return submenu_; }
    const TRecentList& List() const { return list_; }

    void AddRecentFile(const std::string& path, std::string_view thumbnailText, const TBitmap* bitmap);
    void LoadRecentFiles(const std::string& folder);
    // False when the changed list could not be written (reported).
    [[nodiscard]] bool SaveRecentFiles(const std::string& folder);

    // How a chosen entry is opened: the new document, or none when it did not open.
    std::function<TVelmoDocument*(const std::string& fileName)> OpenImage;
    // A chosen entry: an existing file is opened and entered again with its new thumbnail; a
    // missing one is reported and keeps its entry.
    void OpenEntry(const std::string& path);

private:
    void RebuildSubmenu();

    QAction* reopenItem_ = nullptr;
    QPointer<QMenu> submenu_; // a child of the menu that holds the Reopen item
    TRecentList list_;
};

// The program-wide manager on the main window's Reopen item, loaded when the window is first shown
// and saved when it closes; it lives as long as the window.
TRecentFilesManager* InstallRecentFiles(TMainForm& main);
// The installed manager, or none.
TRecentFilesManager* RecentFiles();
// Enters a file opened or saved through a dialog, with the small bitmap of its image window (or
// none); nothing without an installed manager.
void AddRecentFile(const std::string& fileName, const TBitmap* icon);
