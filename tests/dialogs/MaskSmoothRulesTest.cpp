// The mask smoothing dialog's slider maps and computation.
#include "dialogs/editmodes/MaskSmoothRules.h"

#include "core/ImaMask.h"
#include "core/LibBitmap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

// The smoothing slider is not linear: half way gives 37.5 and not 50. The truncation slider is
// logarithmic, with 1000 steps for a factor of ten: 2000 gives 0.001, 3000 gives 0.01 and 4000
// gives 0.1.
TEST(MaskSmoothRules, SlidersMapBothWays) {
    struct TCase {
        int position;
        double value;
    } const smooth[] = {{0, 0}, {500, 37.5}, {1000, 100}}, truncate[] = {{2000, 0.001}, {4000, 0.1}, {3000, 0.01}};
    for (const TCase& c : smooth) {
        EXPECT_DOUBLE_EQ(SmoothFromPosition(c.position), c.value);
        EXPECT_EQ(SmoothPosition(c.value), c.position);
    }
    for (const TCase& c : truncate) {
        EXPECT_DOUBLE_EQ(TruncateFromPosition(c.position), c.value);
        EXPECT_EQ(TruncatePosition(c.value), c.position);
    }
    // Below 0.00005 the edit shows 0; the top of the slider is the edit's maximum.
    EXPECT_EQ(TruncateFromPosition(0), 0);
    // The logarithmic scale would reach 1 here, but the value stops at 0.9999, and that maps back
    // to 5000.
    EXPECT_EQ(TruncateFromPosition(5000), 0.9999);
    EXPECT_EQ(TruncatePosition(0), 0);
    EXPECT_EQ(TruncatePosition(0.9999), 5000);
}

TEST(MaskSmoothRules, TruncationClearsValuesUpToItsLevelAndPaintsGrey) {
    TQMask backup, mask;
    backup.SetSize(3, 1);
    backup.Allocate();
    mask.SetSize(3, 1);
    mask.Allocate();
    backup.SetValue(0, 0, 66);
    backup.SetValue(1, 0, 67);
    backup.SetValue(2, 0, 65535);
    TBitmap view(3, 1);
    PrepareLuminance(view);
    // The level is 0.001 * 65535 = 65.535, rounded to 66, so 66 is cleared and 67 is kept. A
    // smoothing of 0 leaves the other values exact.
    ComputeSmoothedMask(backup, mask, 0, 0.001, view);
    EXPECT_EQ(mask.GetValue(0, 0), 0);
    EXPECT_EQ(mask.GetValue(1, 0), 67);
    EXPECT_EQ(mask.GetValue(2, 0), 65535);
    // The lowest byte is one colour channel; the full mask value 65535 has to give full brightness
    // there.
    EXPECT_EQ(view.GetPixel(2, 0) & 0xff, 255u);
}

TEST(MaskSmoothRules, LuminanceFillsTheTopTenBits) {
    TBitmap view(1, 1);
    const uint8_t bgra[4] = {10, 20, 30, 99};
    std::memcpy(view.Row(0), bgra, 4);
    PrepareLuminance(view);
    uint32_t pixel = 0;
    std::memcpy(&pixel, view.Row(0), 4);
    // Green counts twice and the fourth byte, 99, is dropped: 40 + 30 + 10 = 80. The largest sum
    // is 4 * 255 = 1020, which fits into ten bits, so the shift by 22 loses nothing.
    EXPECT_EQ(pixel, (2u * 20 + 30 + 10) << 22);
}

TEST(MaskSmoothRules, AMaskOfAnotherSizeIsRefused) {
    TQMask backup, mask;
    backup.SetSize(4, 4);
    backup.Allocate();
    mask.SetSize(3, 4);
    // One column fewer than the backup is enough to be refused.
    mask.Allocate();
    TBitmap view(3, 4);
    try {
        ComputeSmoothedMask(backup, mask, 2, 0, view);
        // Reached when nothing was thrown; FAIL then ends the test.
        FAIL() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Mask Gauss Size");
    }
}
