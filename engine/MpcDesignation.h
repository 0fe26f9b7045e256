#pragma once
// The Minor Planet Center's packed designations, as the first twelve columns of an observation
// line carry them: a number in columns 1-5 ("00433", "A0001", "~0000", a periodic comet "0001P"),
// a comet's orbit type in column 5, a provisional designation in columns 6-12 ("K24E00A" for
// "2024 EA", "PLS2040" for "2040 P-L", "J94P01b" for the comet "1994 P1-B").
#include <cstdint>
#include <string>
#include <string_view>

// The two characters of a cycle count 0..619 ("00".."99", "A0".."Z9", "a0".."z9"); empty beyond.
std::string PackCycleCount(int n);
// 1..99999 as five digits, 100000..619999 with a letter for the ten-thousands, from 620000 on
// "~" and four base-62 digits; empty outside 1..15396335.
std::string PackMinorPlanetNumber(int64_t n);
// "2024 EA", "1998 SQ108", "2040 P-L", "3138 T-1" in the seven packed characters; empty for any
// other text.
std::string PackProvisionalDesignation(std::string_view text);
// Columns 1-12 of a comet or interstellar object: "1P", "0001P", "1P/Halley" -> "0001P" and seven
// blanks; "C/1995 O1" -> "    CJ95O010"; "P/1994 P1-B" -> "    PJ94P01b"; "P/2019 LD2" (an object
// first designated as a minor planet) -> "    PK19L02D". Empty for any other text.
std::string PackCometColumns(std::string_view text);
// Columns 1-12 of the typed designation of an observation line, packed where it has a readable
// form (a number, a provisional designation, a comet), placed by its form where it is already
// packed, a temporary designation of up to seven characters in columns 6-12; empty when the text
// is none of these.
std::string MpcPackedColumns(std::string_view typed);

// The readable designation of the object of columns 1-12, as ADES carries it: a number ("433",
// "1P"), a provisional designation ("2024 EA", "C/1995 O1") or the observer's own temporary one.
struct TObjectDesignation {
    std::string Number;      // ADES permID
    std::string Provisional; // ADES provID
    std::string Temporary;   // ADES trkSub
};

// Columns 1-12 as the packers of MpcDesignation.h write them; all three empty for blank columns.
TObjectDesignation UnpackDesignationColumns(std::string_view columns);
// "K24E00A" -> "2024 EA", "J98S10Q" ... ; "PLS2040" -> "2040 P-L"; empty for any other text.
std::string UnpackProvisionalDesignation(std::string_view packed);
