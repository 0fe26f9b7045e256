#pragma once
// What the program looks like on the desktop: its names, its own icon on every window, and the
// pictures of the tool-bar buttons from the freedesktop icon theme.
#include <QIcon>

// The application's name and icon. No display name is set: Qt would append it to every title.
void InstallProgramLook();
QIcon ProgramIcon();
// The theme picture of a tool-bar button by its menu item's name, or a small drawn one of its
// icon text; null when it has neither or the theme lacks the picture.
QIcon ToolbarIcon(const char* item);
