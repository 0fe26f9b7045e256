#pragma once
// The program's one 15 x 15 convolution kernel, kept for the run, and the rules of the kernel
// editor's grid: cell texts, the Gauss and point-spread fills, the turn, the key filter and the
// ".cnv" files. Grid row r shows kernel row 14 - r, so the top grid row is the top kernel row.
#include <array>
#include <cstdint>
#include <span>
#include <string>

class TBWImage;
class TQImage;

inline constexpr int kKernelSide = 15;
inline constexpr int kKernelCells = kKernelSide * kKernelSide;

// Row 0 at the bottom: index = row * 15 + column, the centre at 112. The turned arrays hold
// element 224 - i at i. The levels: no limit at 1e15 and -1e15.
struct TKernelStore {
    std::array<float, kKernelCells> Kernel{};
    std::array<uint8_t, kKernelCells> KernelUsed{};
    std::array<float, kKernelCells> KernelRotated{};
    std::array<uint8_t, kKernelCells> KernelUsedRotated{};
    float MaxConvolutionLevel = 1e15f;
    float MinDeconvolutionLevel = -1e15f;
    // Set by the first editor of the run, which starts from the identity.
    bool Initialised = false;

    void SetKernel(std::span<const float> values);
    void SetIdentity();
    void ResetLevels();
};

TKernelStore& KernelStore();

// Cell texts by [grid row][column].
using TKernelGrid = std::array<std::array<std::string, kKernelSide>, kKernelSide>;

// "%.6g".
std::string FormatKernelValue(double value);
TKernelGrid GridFromKernel(std::span<const float> kernel);
TKernelGrid IdentityGrid();
// Every cell's leading number (unreadable text 0) into the store, and cell (c, r) into the scratch
// plane's pixel (c, r), the plane made 15 x 15.
void ReadKernelGrid(const TKernelGrid& grid, TKernelStore& store, TBWImage& scratch);

// round(1000 exp(-(dx^2 + dy^2) / (2 sigma^2))) / 10 about the centre cell, below 0.1 written 0.
TKernelGrid GaussGrid(double sigma);
// Cell (c, r) takes the text of cell (14 - c, 14 - r).
TKernelGrid RotatedGrid(const TKernelGrid& grid);
// The star about the centre of the rectangle x1..x2, y1..y2, turned by 180 degrees, above the
// local background; cells for pixels outside the rectangle or below the background are 0.
TKernelGrid PsfGrid(const TQImage& image, int x1, int x2, int y1, int y2);

// A typed character as the grid takes it: the user's decimal separator becomes "."; digits, "-",
// ".", backspace and Enter pass; 0 for a refused one. Other control characters (navigation) pass.
char FilterKernelKey(char typed, char decimalSeparator);

// "15", "15", "MONO", then the cell texts as they stand, bottom grid row first, each row from
// column 0.
std::string CnvFileText(const TKernelGrid& grid);
// The image reader's value of every pixel the file has; cells it does not cover get "0". False,
// the grid unchanged, when the reader does not recognise the file.
bool ReadCnvFile(const std::string& fileName, TKernelGrid& grid);
