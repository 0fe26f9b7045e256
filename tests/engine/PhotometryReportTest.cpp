#include "engine/PhotometryReport.h"

#include "engine/StarList.h"

#include <gtest/gtest.h>

namespace {
// Two images of an object and two reference stars.
void Fill(TStarList& list) {
    list.StarsPerImage = 3;
    const double adu[6] = {12345.67, 2000, 3000.04, -5, 2100, 2999.96};
    for (int i = 0; i < 6; ++i) {
        TStarItem s = InitStarItem(10 * i, 20, 0, 9, 2, 12);
        s.Adu = adu[i];
        list.Add(s);
    }
    list[0].JD = 2460000.25;
    list[3].JD = 2460000.5123456;
}
} // namespace

TEST(PhotometryReport, HeaderAndRows) {
    TStarList list;
    Fill(list);
    const auto lines = BuildPhotometryReport(list, "m1_001.fits", "m1_002.fits");
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "# Images = 2  m1_001.fits ... m1_002.fits");
    EXPECT_EQ(lines[1], "# TimeStart = 2023-02-24T18:00:00  TimeEnd = 2023-02-25T00:17:46");
    EXPECT_EQ(lines[2], "# SGB = 4.5 2 6");
    EXPECT_EQ(lines[3], "# Julian Date    Object ADU     Reference stars ADU");
    EXPECT_EQ(lines[4], "2460000.25000       12345.7        2000.0        3000.0");
    EXPECT_EQ(lines[5], "2460000.51235           0.0        2100.0        3000.0");
}

TEST(PhotometryReport, UnknownDatesAndEmptyLists) {
    TStarList list;
    Fill(list);
    list[0].JD = 2451545.0;
    list[3].JD = 0;
    EXPECT_EQ(FormatPhotometryRow(list, 0).substr(0, 13), "0000000.00000");
    const auto lines = BuildPhotometryReport(list, "a", "b");
    EXPECT_EQ(lines[1], "# TimeStart = ?  TimeEnd = ?");
    TStarList empty;
    const auto none = BuildPhotometryReport(empty, "a", "b");
    ASSERT_EQ(none.size(), 4u);
    EXPECT_EQ(none[0], "# Images = 0  a ... b");
    EXPECT_EQ(none[2], "# SGB = 0 0 0");
    list.StarsPerImage = 0;
    EXPECT_EQ(BuildPhotometryReport(list, "a", "b").size(), 4u);
}
