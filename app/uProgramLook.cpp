#include "app/uProgramLook.h"

#include "app/uMenuTable.h"

#include <QApplication>
#include <QStandardPaths>

namespace {

// The theme the buttons' pictures come from when the desktop's own theme lacks one.
constexpr const char* kIconTheme = "breeze";

} // namespace

void InstallProgramLook() {
    QApplication::setApplicationName("Velmorix 6.0");
    QApplication::setWindowIcon(ProgramIcon());
}

QIcon ProgramIcon() { return QIcon(":/velmorix.svg"); }

QIcon ToolbarIcon(const char* item) {
    const char* name = ToolbarIconName(item);
    if (name == nullptr) return {};
    // Without a desktop (no theme, no theme folders) the pictures still come from that theme.
    static const bool themed = [] {
        QStringList folders = QIcon::themeSearchPaths();
        for (const QString& folder :
             QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, "icons", QStandardPaths::LocateDirectory))
            if (!folders.contains(folder)) folders << folder;
        QIcon::setThemeSearchPaths(folders);
        if (QIcon::themeName().isEmpty()) QIcon::setThemeName(kIconTheme);
        QIcon::setFallbackThemeName(kIconTheme);
        return true;
    }();
    (void)themed;
    return QIcon::fromTheme(name);
}
