/*
 * Tests how typed designations become packed keys and how packed forms turn back into readable
 * text. Each direction has its own cases, since several spellings can share a key: 433 and 00433
 * both give 0433.
 */
#include "atlas/uMpcDesignation.h"

#include <gtest/gtest.h>

TEST(Designations, TypedTextsGiveTheirStoredKeys) {
    // Short keys are filled with blanks to eight characters, while longer text such as Hale-Bopp
    // stays whole. In 2011 AB123 the century becomes K and the count 123 becomes C3, with C for
    // 12, set between the two letters: K11AC3B. 1799 and 2100 get no century letter, so that text
    // is kept.
    const struct {
        const char* typed;
        const char* key;
    } cases[] = {
        {"2011 AB12", "K11A12B "}, {"1993 RP", "J93R00P "},   {"2011 AB123", "K11AC3B "},
        {"C/1995 O1", "CJ95O010"}, {"P/2010 A2", "PK10A020"}, {"C/2019 Y4-A", "CK19Y04a"},
        {"C/2019 Y14", "CK19Y140"}, {"433", "0433    "},     {"00433", "0433    "},
        {"12345", "12345   "},    {"100001", "A0001   "},   {"359999", "Z9999   "},
        {"360000", "a0000   "},   {"619999", "z9999   "},   {"620000", "~0000   "},
        {"0", "0       "},        {"Eros", "Eros    "},     {"1899 AB", "I99A00B "}, {"1799 AB", "1799 AB "}, {"2100 AB", "2100 AB "},
        {"2040 P-L", "PLS2040 "}, {"C/1882 F1", "CI82F010"}, {"D/1993 F2-A", "DJ93F02a"},
        {"P/Halley", "P/Halley"}, {"Hale-Bopp", "Hale-Bopp"},
    };
    for (const auto& c : cases) EXPECT_EQ(DesignationKey(c.typed), c.key) << c.typed;
}

TEST(Designations, PackedFormsBecomeReadable) {
    // Text that does not fit the packed form comes back unchanged: CA82F010 for its century
    // letter, CJ95O01 for being one character short.
    const struct {
        const char* packed;
        const char* readable;
    } comets[] = {
        {"CJ95O010", "C/1995 O1"}, {"PJ95O010", "P/1995 O1"}, {"CK19Y04a", "C/2019 Y4-A"},
        {"CK19Y140", "C/2019 Y14"}, {"PK10A020", "P/2010 A2"}, {"CK20Y030", "C/2020 Y3"},
        {"DK19Y040", "D/2019 Y4"}, {"CI82F010", "C/1882 F1"}, {"CA82F010", "CA82F010"},  {"CJ95O01", "CJ95O01"},    {"1P", "1P"},
    };
    for (const auto& c : comets) EXPECT_EQ(UnpackCometDesignation(c.packed), c.readable) << c.packed;
    // The first character counts ten thousands: A is 10, Z 35, a 36 and z 61, so z9999 is 619999.
    // Leading zeros stay.
    const struct {
        const char* packed;
        const char* readable;
    } numbers[] = {
        {"A0001", "100001"}, {"Z9999", "359999"}, {"a0000", "360000"}, {"z9999", "619999"},
        {"00433", "00433"},  {"~0000", "620000"},  {"K11A12B", "K11A12B"}, {"A000", "A000"},
    };
    for (const auto& c : numbers) EXPECT_EQ(UnpackMinorPlanetNumber(c.packed), c.readable) << c.packed;
}
