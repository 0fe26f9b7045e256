/*
 * Holds the one kernel store and converts between its float array and the text grid of the editor.
 * Generators and the file reader produce grids of text; ReadKernelGrid is the way from there into
 * the store, through SetKernel, which derives the used flags and the turned copies. Array rows run
 * opposite to grid rows, so conversions flip the row and keep the column.
 */
#include "dialogs/filters/ConvolutionKernel.h"

#include "core/ImaColor.h"
#include "core/ImaReaders.h"
#include "core/LibStrings.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {
constexpr int kCentre = 7;

std::array<float, kKernelCells> IdentityKernel() {
    std::array<float, kKernelCells> values{};
    values[kCentre * kKernelSide + kCentre] = 1;
    return values;
}
} // namespace

// Needs at least 225 values. The four arrays must agree, so changes to the kernel belong here. The
// second loop reads the finished first pair: element 0 of the turned array takes 224, while the
// centre, 112, stays in place.
void TKernelStore::SetKernel(std::span<const float> values) {
    for (int i = 0; i < kKernelCells; ++i) {
        Kernel[i] = values[i];
        KernelUsed[i] = values[i] != 0;
    }
    for (int i = 0; i < kKernelCells; ++i) {
        KernelRotated[i] = Kernel[kKernelCells - 1 - i];
        KernelUsedRotated[i] = KernelUsed[kKernelCells - 1 - i];
    }
}

void TKernelStore::SetIdentity() { SetKernel(IdentityKernel()); }

void TKernelStore::ResetLevels() {
    MaxConvolutionLevel = 1e15f;
    MinDeconvolutionLevel = -1e15f;
}

TKernelStore& KernelStore() {
    static TKernelStore store;
    return store;
}

std::string FormatKernelValue(double value) {
    char text[32];
    // General form with 6 significant digits, as printf's "%.6g" in the C locale.
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6).ptr;
    return std::string(text, end);
}

// Grid row 0, column 0 takes element 14 * 15 + 0 = 210, the start of the top kernel row.
TKernelGrid GridFromKernel(std::span<const float> kernel) {
    TKernelGrid grid;
    for (int r = 0; r < kKernelSide; ++r)
        for (int c = 0; c < kKernelSide; ++c)
            grid[r][c] = FormatKernelValue(kernel[(kKernelSide - 1 - r) * kKernelSide + c]);
    return grid;
}

TKernelGrid IdentityGrid() { return GridFromKernel(IdentityKernel()); }

void ReadKernelGrid(const TKernelGrid& grid, TKernelStore& store, TBWImage& scratch) {
    std::array<float, kKernelCells> values{};
    scratch.SetSize(kKernelSide, kKernelSide);
    for (int r = 0; r < kKernelSide; ++r)
        for (int c = 0; c < kKernelSide; ++c) {
            const float value = static_cast<float>(StrToFloatLocale(grid[r][c]));
            values[(kKernelSide - 1 - r) * kKernelSide + c] = value;
            scratch.SetPixel(c, r, value);
        }
    // The store is changed only after all cells are read. The scratch plane, by contrast, is
    // filled in grid row order, without the flip.
    store.SetKernel(values);
}

// Sigma must not be zero, as it divides. With 0.7 the centre is 100, a direct neighbour
// round(360.4) / 10 = 36, a diagonal one 13 and a cell two steps away 1.7; three steps away the
// rounding already gives 0.
TKernelGrid GaussGrid(double sigma) {
    TKernelGrid grid;
    for (int dy = -kCentre; dy <= kCentre; ++dy)
        for (int dx = -kCentre; dx <= kCentre; ++dx) {
            const double v = std::nearbyint(1000 * std::exp(-(dx * dx + dy * dy) / (2 * sigma * sigma))) / 10;
            grid[kCentre + dy][kCentre + dx] = v < 0.1 ? "0" : FormatKernelValue(v);
        }
    return grid;
}

// Works on the texts, so nothing is reformatted and a second turn brings the first grid back.
TKernelGrid RotatedGrid(const TKernelGrid& grid) {
    TKernelGrid turned;
    for (int r = 0; r < kKernelSide; ++r)
        for (int c = 0; c < kKernelSide; ++c)
            turned[r][c] = grid[kKernelSide - 1 - r][kKernelSide - 1 - c];
    return turned;
}

// The corners may come in either order. Cells beyond the image border keep the "0" of the identity
// grid.
TKernelGrid PsfGrid(const TQImage& image, int x1, int x2, int y1, int y2) {
    TKernelGrid grid = IdentityGrid();
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    const int cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
    const double base = std::nearbyint(image.LocalBackground(cx, cy));
    for (int y = std::max(0, cy - kCentre); y <= std::min(image.GetHeight() - 1, cy + kCentre); ++y)
        for (int x = std::max(0, cx - kCentre); x <= std::min(image.GetWidth() - 1, cx + kCentre); ++x) {
            const double v = image.GetLuminance(x, y) - base;
            const bool inside = x >= x1 && x <= x2 && y >= y1 && y <= y2;
            // Only the column is mirrored here: the pixel at cx + 2 goes to column 5. The row
            // needs no mirroring, because grid row 7 + dy is kernel row 7 - dy, which completes
            // the half turn in the array.
            grid[kCentre + (y - cy)][kCentre + (cx - x)] = inside && v >= 0 ? FormatKernelValue(v) : "0";
        }
    return grid;
}

char FilterKernelKey(char typed, char decimalSeparator) {
    if (typed == decimalSeparator) typed = '.';
    if ((typed >= '0' && typed <= '9') || typed == '-' || typed == '.' || typed == '\b' || typed == '\r') return typed;
    // The cast matters where char is signed: a byte above 127 would be negative and pass as a
    // control character.
    return static_cast<unsigned char>(typed) < 32 ? typed : 0;
}

std::string CnvFileText(const TKernelGrid& grid) {
    std::string text = "15\n15\nMONO\n";
    for (int r = kKernelSide - 1; r >= 0; --r)
        for (int c = 0; c < kKernelSide; ++c)
            text += grid[r][c] + "\n";
    return text;
}

bool ReadCnvFile(const std::string& fileName, TKernelGrid& grid) {
    TQImage image;
    LoadImageFile(fileName, nullptr, image);
    if ((image.StatusFlags & sfRecognised) == 0 || (image.StatusFlags & sfFailed) != 0) return false;
    for (int y = 0; y < kKernelSide; ++y)
        for (int c = 0; c < kKernelSide; ++c) {
            const bool covered = c < image.GetWidth() && y < image.GetHeight();
            // Pixel row 0 goes to the bottom grid row, matching the bottom-first order that
            // CnvFileText writes.
            grid[kKernelSide - 1 - y][c] = covered ? FormatKernelValue(image.Plane1().GetPixel(c, y)) : "0";
        }
    return true;
}
