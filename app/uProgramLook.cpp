#include "app/uProgramLook.h"

#include "app/mainwindow/uMenuTable.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QStandardPaths>

namespace {

// The theme the buttons' pictures come from when the desktop's own theme lacks one.
constexpr const char* kIconTheme = "breeze";

// A few dark characters in a light rounded frame, at the two tool-bar sizes.
QIcon DrawnIcon(const QString& text) {
    QIcon icon;
    for (const int size : {16, 20}) {
        QPixmap picture(size, size);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QColor(0x40, 0x40, 0x40));
        painter.setBrush(QColor(0xE8, 0xEC, 0xF4));
        painter.drawRoundedRect(QRectF(0.5, 0.5, size - 1, size - 1), 3, 3);
        QFont font = painter.font();
        font.setPixelSize(text.size() > 2 ? size * 5 / 16 : size * 7 / 16);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(QColor(0x20, 0x30, 0x60));
        painter.drawText(picture.rect(), Qt::AlignCenter, text);
        painter.end();
        icon.addPixmap(picture);
    }
    return icon;
}

} // namespace

void InstallProgramLook() {
    // The window class on X11 (WM_CLASS) is the application name: one that stays the same from
    // release to release, so launchers pinned to it and the desktop entry's StartupWMClass keep
    // finding the windows. The version is in the main window's title.
    QApplication::setApplicationName("velmorix");
    QApplication::setWindowIcon(ProgramIcon());
    // The installed desktop entry's id: Wayland desktops find the window's icon and entry by it.
    QGuiApplication::setDesktopFileName("io.github.velmorix.velmorix");
}

QIcon ProgramIcon() { return QIcon(":/velmorix.svg"); }

QIcon ToolbarIcon(const char* item) {
    if (const char* text = ToolbarIconText(item)) return DrawnIcon(QString::fromLatin1(text));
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
