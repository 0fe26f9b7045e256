#pragma once
// The readable designation of an object from the first twelve columns of an observation line,
// as ADES carries it: a number ("433", "1P"), a provisional designation ("2024 EA", "C/1995 O1")
// or the observer's own temporary one.
#include <string>
#include <string_view>

struct TObjectDesignation {
    std::string Number;      // ADES permID
    std::string Provisional; // ADES provID
    std::string Temporary;   // ADES trkSub
};

// Columns 1-12 as the packers of MpcDesignation.h write them; all three empty for blank columns.
TObjectDesignation UnpackDesignationColumns(std::string_view columns);
// "K24E00A" -> "2024 EA", "J98S10Q" ... ; "PLS2040" -> "2040 P-L"; empty for any other text.
std::string UnpackProvisionalDesignation(std::string_view packed);
