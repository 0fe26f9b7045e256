// The packed designations of the observation line against the Minor Planet Center's published
// examples: numbers, provisional and survey designations, comets and their fragments.
#include "engine/MpcDesignation.h"

#include <gtest/gtest.h>

TEST(MpcDesignation, TypedDesignationsTakeTheirPackedColumns) {
    const struct {
        const char* typed;
        const char* columns; // 1-12, empty when the text has no packed form
    } cases[] = {
        // numbered minor planets
        {"433", "00433       "},
        {"00433", "00433       "},
        {"100001", "A0001       "},
        {"359999", "Z9999       "},
        {"360000", "a0000       "},
        {"619999", "z9999       "},
        {"620000", "~0000       "},
        {"3140113", "~AZaz       "},
        {"15396335", "~zzzz       "},
        {"15396336", ""},
        {"A0001", "A0001       "},
        // provisional designations
        {"2024 EA", "     K24E00A"},
        {" 2024 EA ", "     K24E00A"},
        {"1995 XA", "     J95X00A"},
        {"1995 XL1", "     J95X01L"},
        {"1995 FB13", "     J95F13B"},
        {"1998 SQ108", "     J98SA8Q"},
        {"2099 AZ193", "     K99AJ3Z"},
        {"2008 AA360", "     K08Aa0A"},
        {"2007 TA418", "     K07Tf8A"},
        {"2007 TA620", ""},
        // the packed form's years are 1800-2099 (century letters I, J, K)
        {"1801 AA", "     I01A00A"},
        {"1799 AA", "     1799 AA"},
        {"2100 AA", "     2100 AA"},
        {"C/1882 F1", "    CI82F010"},
        {"C/1799 F1", ""},
        {"2024 IA", "     2024 IA"}, // no half-month I: not packed, as typed
        {"2040 P-L", "     PLS2040"},
        {"3138 T-1", "     T1S3138"},
        {"1010 T-2", "     T2S1010"},
        {"4101 T-3", "     T3S4101"},
        // comets and interstellar objects
        {"1P", "0001P       "},
        {"1P/Halley", "0001P       "},
        {"0001P", "0001P       "},
        {"1I", "0001I       "},
        {"C/1995 O1", "    CJ95O010"},
        {"P/1994 P1-B", "    PJ94P01b"},
        {"C/2033 L89-C", "    CK33L89c"},
        {"C/2088 A103", "    CK88AA30"},
        {"P/2019 LD2", "    PK19L02D"},
        {"A/2017 U1", "    AK17U010"},
        {"CJ95O010", "    CJ95O010"},
        {"AK17U010", "    AK17U010"},
        // already packed or the observer's own temporary designation
        {"K24E00A", "     K24E00A"},
        {"ABC0001", "     ABC0001"},
        {"Hale-Bopp", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(MpcPackedColumns(c.typed), c.columns) << '"' << c.typed << '"';
}

TEST(MpcDesignation, CycleCounts) {
    const struct {
        int n;
        const char* packed;
    } cases[] = {{0, "00"}, {7, "07"}, {99, "99"}, {100, "A0"}, {359, "Z9"}, {360, "a0"}, {619, "z9"}, {620, ""}, {-1, ""}};
    for (const auto& c : cases) EXPECT_EQ(PackCycleCount(c.n), c.packed) << c.n;
}

TEST(MpcDesignation, PackedYearsOutsideTheCenturyLettersAreNotRead) {
    const struct {
        const char* columns;
        const char* provisional;
        const char* temporary;
    } cases[] = {
        {"     I01A00A", "1801 AA", ""},    {"     K99AJ3Z", "2099 AZ193", ""}, {"     A00A00A", "", "A00A00A"},
        {"     L00A00A", "", "L00A00A"},    {"    CI82F010", "C/1882 F1", ""}, {"    CA82F010", "", ""},
    };
    for (const auto& c : cases) {
        const TObjectDesignation d = UnpackDesignationColumns(c.columns);
        EXPECT_EQ(d.Provisional, c.provisional) << c.columns;
        EXPECT_EQ(d.Temporary, c.temporary) << c.columns;
    }
}
