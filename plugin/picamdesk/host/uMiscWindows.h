#pragma once
// Placement and looks of the plug-in's windows and controls, and the host's images.
#include "views/controls/ToolWindows.h"

#include <string>

class QWidget;

// Centres the form on the window's rectangle; without a window nothing moves.
void CenterFormOnWindow(QWidget& form, const QWidget* window);
// Into the top-most band, neither moved nor sized.
void BringToTop(QWidget& form);
// A form whose middle lies beyond the screen's right or bottom edge comes back 150 (100) pixels
// from that edge.
void KeepFormOnScreen(QWidget& form);
// The form's corner at the window's corner + (dx, dy); without a window nothing moves.
void PlaceFormRelative(QWidget& form, int dx, int dy, const QWidget* window);

// Inactive edits, number edits and combo boxes get grey text, labels a lighter grey, radio
// buttons grey text and no input; active ones the window text colour.
void SetControlActive(QWidget& control, bool active);
// Platform colours, 0x00BBGGRR.
inline constexpr unsigned kInactiveTextColour = 9474192, kInactiveLabelColour = 8947848;

// The font family when it is installed; otherwise the memo keeps its font.
void SetMemoFont(QWidget& memo, const std::string& family);

// Closes every image of the host, without the save question; stops when the host keeps one open.
void CloseAllImages();
