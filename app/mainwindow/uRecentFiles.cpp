#include "app/mainwindow/uRecentFiles.h"

#include "app/mainwindow/fMain.h"
#include "core/LibLang.h"
#include "core/LibUiHooks.h"
#include "core/uVelmorix.h"
#include "views/VelmoDocument.h"

#include <QAction>
#include <QBitmap>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QPixmap>

#include <filesystem>

namespace {

TRecentFilesManager* gRecentFiles = nullptr;

// The thumbnail with the colour of its bottom-left pixel transparent.
QIcon ThumbnailIcon(const TBitmap& thumbnail) {
    QImage image(thumbnail.Width(), thumbnail.Height(), QImage::Format_RGB32);
    for (int r = 0; r < thumbnail.Height(); ++r) {
        const int y = thumbnail.Height() - 1 - r;
        for (int x = 0; x < thumbnail.Width(); ++x) image.setPixel(x, r, 0xFF000000u | thumbnail.GetPixel(x, y));
    }
    QPixmap pixmap = QPixmap::fromImage(image);
    if (!thumbnail.Empty()) pixmap.setMask(pixmap.createMaskFromColor(QColor::fromRgb(image.pixel(0, image.height() - 1))));
    return QIcon(pixmap);
}

} // namespace

TRecentFilesManager::TRecentFilesManager(QObject* parent) : QObject(parent) {}

TRecentFilesManager::~TRecentFilesManager() {
    if (gRecentFiles == this) gRecentFiles = nullptr;
    if (submenu_ != nullptr && submenu_->parent() == nullptr) delete submenu_.data();
}

void TRecentFilesManager::AttachMenu(QAction* reopenItem) {
    reopenItem_ = reopenItem;
    if (submenu_ == nullptr) {
        submenu_ = new QMenu(reopenItem != nullptr ? qobject_cast<QWidget*>(reopenItem->parent()) : nullptr);
        submenu_->setObjectName("ReopenSubmenu1");
    }
    if (reopenItem_ != nullptr) reopenItem_->setMenu(submenu_.data());
    RebuildSubmenu();
}

void TRecentFilesManager::AddRecentFile(const std::string& path, std::string_view thumbnailText, const TBitmap* bitmap) {
    list_.Add(path, thumbnailText, bitmap);
    RebuildSubmenu();
}

void TRecentFilesManager::LoadRecentFiles(const std::string& folder) {
    list_.Load(folder);
    RebuildSubmenu();
}

bool TRecentFilesManager::SaveRecentFiles(const std::string& folder) { return list_.Save(folder); }

void TRecentFilesManager::RebuildSubmenu() {
    if (submenu_ == nullptr) return;
    submenu_->clear();
    for (const TRecentEntry& entry : list_.Entries()) {
        const QString path = QString::fromStdString(entry.path);
        // The caption is the path as it stands: an "&" of the name is no accelerator.
        QAction* item = submenu_->addAction(ThumbnailIcon(entry.thumbnail), QString(path).replace("&", "&&"));
        item->setData(path);
        connect(item, &QAction::triggered, this, [this, name = entry.path] { OpenEntry(name); });
    }
    if (reopenItem_ != nullptr && !list_.Entries().empty()) reopenItem_->setEnabled(true);
}

void TRecentFilesManager::OpenEntry(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        ShowErrorMessage(TranslateString("Error"), TranslateString("Cannot find file") + ":\r" + path);
        return;
    }
    if (!OpenImage) return;
    if (TVelmoDocument* document = OpenImage(path)) AddRecentFile(path, {}, document->IconBitmap());
}

TRecentFilesManager* InstallRecentFiles(TMainForm& main) {
    auto* manager = new TRecentFilesManager(&main);
    manager->AttachMenu(main.Item("Reopen1"));
    QObject::connect(&main, &TMainForm::FirstShown, manager,
                     [manager] { manager->LoadRecentFiles(Options().ConfigFolder()); });
    QObject::connect(&main, &TMainForm::Closed, manager,
                     // A failed write shows its own error box.
                     [manager] { static_cast<void>(manager->SaveRecentFiles(Options().ConfigFolder())); });
    gRecentFiles = manager;
    return manager;
}

TRecentFilesManager* RecentFiles() { return gRecentFiles; }

void AddRecentFile(const std::string& fileName, const TBitmap* icon) {
    if (gRecentFiles != nullptr) gRecentFiles->AddRecentFile(fileName, {}, icon);
}
