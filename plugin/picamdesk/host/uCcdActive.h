#pragma once
// The host's active image as the panel, the guide and focus windows and the scripts see it: its
// planes, size, selection and marks, statistics, header keys and the centre cross. Each asks the
// host for the active image and answers its default without one.
#include "plugin/picamdesk/image/uBWIma.h"

#include <cstdint>
#include <string>

// Width, height and the float buffer of the plane (null unless the host has floats); zeros and
// null without an image.
float* GetActiveImageBuffer(int plane, int& width, int& height);
// -1, -1 without an image.
void ActiveImageSize(int& width, int& height);
void RefreshActiveImage();
void StoreUndoActiveImage();
// In 1/100000 of the image with the vertical axis from the top: -2 without an image, -1 without
// a rectangle selection.
void SelectionRect100k(int& x, int& y, int& w, int& h);
// The rectangle's corner and size in pixels (x1 = -1 without a selection); false without an image.
bool SelectionRect(int& x1, int& y1, int& width, int& height);
// The first corner or mark, or the middle of a rectangle; -1, -1 and false without either.
bool SelectionCentre(double& x, double& y);
// The last mark's offset from the centre in fractions of the width and height; false without marks.
bool LastMarkOffset(double& dx, double& dy);
// The pixel as a fraction of the chip in 1/100000, the vertical axis from the top.
void PixelsToChipFraction(int x, int y, int& fx, int& fy);
bool IsGuiderImage();
// A view over the active image's first plane, an empty one without an image.
TBWImageView& ActiveImageView();
struct TImageStatistics {
    double minimum = 0, maximum = 0, mean = 0, sigma = 0, median = 0;
};
// Of the first plane, values beyond 1e25 set to 0 in the image first; zeros without an image.
TImageStatistics ActiveImageStatistics();
// Brightens the middle row and column for a moment.
void ShowCentreCross();
// text "NUM%DAT": a number card; key COMMENT: a comment card; else a string card.
void SetImageHeaderKey(intptr_t image, const std::string& key, const std::string& text, double number);
// One card's value of a header text (cards joined by line breaks or in 80-character records).
bool ReadHeaderText(const std::string& header, const std::string& key, std::string& value);
bool ReadHeaderNumber(const std::string& header, const std::string& key, double& value);
