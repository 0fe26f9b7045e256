#include "core/ImaMask.h"
#include "tests/core/MaskTestSupport.h"
#include "core/LibThreads.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace {
struct TCombineCase {
    const char* mode;
    uint16_t self, other, expected;
};
} // namespace

TEST(Mask, CombineModesFollowTheirRules) {
    const TCombineCase cases[] = {
        {"add", 40000, 40000, 65535}, {"add", 100, 200, 300},        {"add", 0, 0, 0},
        {"subtract", 65535, 65535, 0}, {"subtract", 0, 65535, 65535}, {"subtract", 3000, 1000, 0},
        {"subtract", 1000, 3000, 2000}, {"intersect", 65535, 32768, 32768}, {"intersect", 32768, 32768, 16384},
        {"intersect", 1, 1, 0},        {"intersect", 65535, 65535, 65535}, {"intersect", 0, 65535, 0},
    };
    for (const TCombineCase& c : cases) {
        TQMask self, other;
        Allocated(self, 3, 2, c.self);
        Allocated(other, 3, 2, c.other);
        const std::string mode = c.mode;
        if (mode == "add") self.CombineAdd(other);
        if (mode == "subtract") self.CombineSubtract(other);
        if (mode == "intersect") self.CombineIntersect(other);
        EXPECT_EQ(self.GetValue(2, 1), c.expected) << mode << " " << c.self << " " << c.other;
    }
}

TEST(Mask, ReplaceModeTakesTheNewSelectionWithItsSize) {
    TQMask previous, fresh;
    Allocated(previous, 8, 8, 65535);
    Allocated(fresh, 5, 4);
    fresh.SetValue(1, 1, 1234);
    fresh.SetModified();
    fresh.AssignTo(previous);
    EXPECT_EQ(previous.Width(), 5);
    EXPECT_EQ(previous.Height(), 4);
    EXPECT_EQ(previous.GetValue(1, 1), 1234);
    EXPECT_EQ(previous.GetValue(0, 0), 0);
    EXPECT_TRUE(previous.Modified());
}

TEST(Mask, SubtractingANewRectangleRemovesItFromThePreviousSelection) {
    TQMask previous, region;
    Allocated(previous, 20, 20);
    previous.FillShape(2, 2, 15, 15, 65535, false);
    Allocated(region, 20, 20);
    region.FillShape(10, 0, 19, 19, 65535, false);
    region.CombineSubtract(previous);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(region.IsSelected(x, y), x >= 2 && x <= 9 && y >= 2 && y <= 15) << x << "," << y;
}

TEST(Mask, CombiningMasksOfDifferentSizesOrWithoutDataChangesNothing) {
    TQMask self, other, empty;
    Allocated(self, 4, 4, 100);
    Allocated(other, 4, 5, 200);
    empty.SetSize(4, 4);
    self.CombineAdd(other);
    self.CombineIntersect(empty);
    EXPECT_EQ(self.GetValue(0, 0), 100);
}

TEST(Mask, SelectionStartsAt32768) {
    TQMask m;
    Allocated(m, 3, 1);
    m.SetValue(0, 0, 32767);
    m.SetValue(1, 0, 32768);
    m.SetValue(2, 0, 65535);
    EXPECT_FALSE(m.IsSelected(0, 0));
    EXPECT_TRUE(m.IsSelected(1, 0));
    EXPECT_FALSE(m.IsSelected(-1, 0));
    EXPECT_EQ(m.CountSelected(), 2);
}

TEST(Mask, ValuesOutsideAndWithoutDataAreZero) {
    TQMask m;
    m.SetSize(4, 4);
    EXPECT_EQ(m.GetValueSafe(1, 1), 0);
    EXPECT_EQ(m.GetClamped(1, 1), 0);
    m.Allocate();
    m.SetValue(3, 0, 500);
    m.SetValue(4, 0, 700); // outside: ignored
    EXPECT_EQ(m.GetValue(4, 0), 0);
    EXPECT_EQ(m.GetClamped(9, -3), 500);
    int x = -5, y = 17;
    m.ClampPoint(x, y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 3);
}

TEST(Mask, EdgeFlagsNameTheZeroNeighbours) {
    TQMask m;
    Allocated(m, 5, 5);
    m.FillShape(1, 1, 3, 3, 65535, false);
    m.SetValue(0, 4, 9);
    EXPECT_EQ(m.EdgeFlags(2, 2), 0);
    EXPECT_EQ(m.EdgeFlags(1, 2), 1);
    EXPECT_EQ(m.EdgeFlags(3, 2), 2);
    EXPECT_EQ(m.EdgeFlags(2, 3), 4);
    EXPECT_EQ(m.EdgeFlags(2, 1), 8);
    EXPECT_EQ(m.EdgeFlags(1, 1), 1 + 8);
    EXPECT_EQ(m.EdgeFlags(0, 4), 15); // neighbours outside count as 0
    EXPECT_EQ(m.EdgeFlags(0, 0), 0);
}

TEST(Mask, BilinearSamplesInStepsOf128th) {
    TQMask m;
    Allocated(m, 2, 2);
    m.SetValue(1, 0, 65535);
    m.SetValue(1, 1, 65535);
    EXPECT_EQ(m.GetBilinear(0, 0), 0);
    EXPECT_EQ(m.GetBilinear(1, 1), 65535);
    EXPECT_EQ(m.GetBilinear(0.5, 0.25), 32767); // 65535 * 64 / 128, truncated
    EXPECT_EQ(m.GetBilinear(-40, 0.5), 0);
    EXPECT_EQ(m.GetBilinear(1e300, -1e300), 65535);
    EXPECT_EQ(m.GetBilinear(std::numeric_limits<double>::quiet_NaN(), 0), 0);
}

TEST(Mask, ClearBelowKeepsValuesAboveTheLevel) {
    for (double level : {0.0, 1.0}) {
        TQMask m;
        Allocated(m, 2, 1, 100);
        m.ClearBelow(level);
        EXPECT_EQ(m.GetValue(0, 0), 100) << level;
    }
    TQMask m;
    Allocated(m, 3, 1);
    m.SetValue(0, 0, 32768); // round(0.5 * 65535) = 32768 (half to even)
    m.SetValue(1, 0, 32769);
    m.SetValue(2, 0, 10);
    m.ClearBelow(0.5);
    EXPECT_EQ(m.GetValue(0, 0), 0);
    EXPECT_EQ(m.GetValue(1, 0), 32769);
    EXPECT_EQ(m.GetValue(2, 0), 0);
}

// Values on both sides of the limit, in rows whose length leaves a tail after the eight-value blocks,
// over one and several threads.
TEST(Mask, ClearBelowClearsExactlyTheValuesUpToTheLimitInEveryPosition) {
    const uint16_t limit = 66; // round(0.001 * 65535)
    for (int threads : {1, 3})
        for (auto [w, h] : {std::pair{1, 1}, {13, 29}, {64, 5}}) {
            TQMask m;
            Allocated(m, w, h);
            for (int i = 0; i < w * h; ++i) m.Values()[i] = static_cast<uint16_t>(i % 5 == 0 ? 65535 : 64 + i % 4);
            const std::vector<uint16_t> before(m.Values(), m.Values() + m.Count());
            SetThreadCountOverride(threads);
            m.ClearBelow(0.001);
            SetThreadCountOverride(0);
            for (int i = 0; i < w * h; ++i)
                ASSERT_EQ(m.Values()[i], before[i] > limit ? before[i] : 0) << w << "x" << h << " at " << i;
        }
}

TEST(Mask, FlipsInvertAndReplace) {
    TQMask m;
    Allocated(m, 3, 3);
    m.SetValue(0, 0, 7);
    m.FlipHorizontal();
    EXPECT_EQ(m.GetValue(2, 0), 7);
    m.FlipVertical();
    EXPECT_EQ(m.GetValue(2, 2), 7);
    m.ReplaceValue(7, 9);
    EXPECT_EQ(m.GetValue(2, 2), 9);
    m.Invert();
    EXPECT_EQ(m.GetValue(2, 2), 65526);
    EXPECT_EQ(m.GetValue(0, 0), 65535);
}

// Among them the mask's first and its last pixel.
TEST(MaskBounds, ALoneValueIsBoundedByItsPixel) {
    const int cases[][4] = {{20, 10, 5, 7}, {7, 5, 6, 4}, {7, 5, 0, 0}, {1, 1, 0, 0}};
    for (const auto& c : cases) {
        TQMask m;
        Allocated(m, c[0], c[1]);
        m.SetValue(c[2], c[3], 1);
        m.EnsureBounds();
        const std::string at = std::to_string(c[2]) + "," + std::to_string(c[3]);
        EXPECT_EQ(BoundsText(m.Bounds()), at + "," + at);
    }
}

TEST(MaskBounds, AnAllocatedMaskWithoutSelectedPixelsHasEmptyBounds) {
    TQMask m;
    Allocated(m, 20000, 1);
    m.EnsureBounds();
    const TMaskBounds b = m.Bounds();
    EXPECT_TRUE(b.Empty());
    EXPECT_LT(b.Top, b.Bottom);
    // The row range a blend computes from it covers no pixel.
    const int64_t first = int64_t{b.Bottom} * m.Width(), last = (int64_t{b.Top} + 1) * m.Width() - 1;
    EXPECT_LT(last, first);
}

TEST(MaskBounds, FullMaskAndMaskWithoutDataCoverTheWholeMask) {
    TQMask m;
    m.SetSize(9, 4);
    m.UpdateBounds();
    TMaskBounds b = m.Bounds();
    EXPECT_EQ(BoundsText(b), "0,0,8,3");
    m.Allocate();
    m.Fill(65535);
    m.EnsureBounds();
    b = m.Bounds();
    EXPECT_EQ(BoundsText(b), "0,0,8,3");
}

TEST(MaskBounds, EditsMarkTheBoundsStale) {
    TQMask m;
    Allocated(m, 30, 30);
    m.SetValue(3, 4, 1);
    m.EnsureBounds();
    m.DrawLine(10, 20, 25, 22, 65535);
    m.EnsureBounds();
    const TMaskBounds b = m.Bounds();
    EXPECT_EQ(BoundsText(b), "3,4,25,22");
}

TEST(MaskBounds, NonZeroScansReportTheirIndices) {
    TQMask none;
    EXPECT_EQ(none.FirstNonZero(), 0);
    TQMask m;
    Allocated(m, 4, 3);
    EXPECT_EQ(m.FirstNonZero(), 11);
    EXPECT_EQ(m.LastNonZero(), 0);
    m.SetValue(1, 1, 5);
    m.SetValue(2, 2, 5);
    EXPECT_EQ(m.FirstNonZero(), 5);
    EXPECT_EQ(m.LastNonZero(), 10);
}

TEST(MaskGeometry, ShiftMovesValuesAndBounds) {
    const int shifts[][2] = {{2, 1}, {-3, 0}, {0, -2}, {-1, 3}, {0, 0}, {9, 9}};
    for (const auto& s : shifts) {
        TQMask m, original;
        Allocated(m, 6, 5);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 6; ++x) m.SetValue(x, y, static_cast<uint16_t>(1 + x + 10 * y));
        m.AssignTo(original);
        m.UpdateBounds();
        m.Shift(s[0], s[1]);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 6; ++x)
                ASSERT_EQ(m.GetValue(x, y), original.GetValue(x - s[0], y - s[1])) << s[0] << "," << s[1];
    }
    TQMask m;
    Allocated(m, 10, 10);
    m.FillShape(2, 2, 4, 4, 65535, false);
    m.UpdateBounds();
    m.Shift(3, -1);
    TMaskBounds b = m.Bounds();
    EXPECT_EQ(BoundsText(b), "5,1,7,3");
    m.Shift(20, 0); // everything leaves the mask
    EXPECT_TRUE(m.Bounds().Empty());
}

TEST(MaskGeometry, Rotate90ExchangesTheSidesInBothDirections) {
    TQMask source, clockwise, anticlockwise;
    Allocated(source, 3, 2);
    source.SetValue(0, 0, 1); // bottom left
    source.SetValue(2, 1, 2); // top right
    clockwise.Rotate90From(source, true);
    anticlockwise.Rotate90From(source, false);
    ASSERT_EQ(clockwise.Width(), 2);
    ASSERT_EQ(clockwise.Height(), 3);
    EXPECT_EQ(clockwise.GetValue(1, 0), 1);
    EXPECT_EQ(clockwise.GetValue(0, 2), 2);
    EXPECT_EQ(anticlockwise.GetValue(0, 2), 1);
    EXPECT_EQ(anticlockwise.GetValue(1, 0), 2);
}

TEST(MaskGeometry, RotateTurnsLikeRotate90) {
    TQMask source, turned, reference;
    Allocated(source, 16, 16);
    source.FillShape(0, 0, 7, 15, 65535, false); // left half
    source.FillShape(8, 12, 15, 15, 40000, false);
    Allocated(turned, 16, 16);
    turned.RotateFrom(source, 7.5, 7.5, 0);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) ASSERT_EQ(turned.GetValue(x, y), source.GetValue(x, y));
    turned.RotateFrom(source, 7.5, 7.5, 90);
    reference.Rotate90From(source, true);
    // Sub-pixel rounding of the sample positions allows one 128th of a step.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) ASSERT_NEAR(turned.GetValue(x, y), reference.GetValue(x, y), 65535 / 128 + 1);
}

TEST(MaskGeometry, ResampleCopiesOrInterpolates) {
    TQMask source, same, larger, smaller;
    Allocated(source, 8, 6);
    source.FillShape(0, 0, 3, 5, 65535, false);
    Allocated(same, 8, 6);
    same.ResampleFrom(source);
    EXPECT_EQ(same.GetValue(3, 5), 65535);
    EXPECT_EQ(same.GetValue(4, 5), 0);
    larger.SetSize(16, 12);
    larger.ResampleFrom(source);
    EXPECT_EQ(larger.GetValue(2, 3), 65535);
    EXPECT_EQ(larger.GetValue(15, 11), 0);
    EXPECT_GT(larger.GetValue(7, 0), 0); // the soft edge between the halves
    EXPECT_LT(larger.GetValue(7, 0), 65535);
    smaller.SetSize(4, 3);
    smaller.ResampleFrom(source);
    EXPECT_EQ(smaller.GetValue(0, 0), 65535);
    EXPECT_EQ(smaller.GetValue(3, 2), 0);
}

TEST(MaskGeometry, CopyRegionTakesTheWindowAndZeroBeyond) {
    TQMask source, window;
    Allocated(source, 10, 10);
    source.SetValue(4, 6, 77);
    Allocated(window, 3, 3, 5);
    window.CopyRegionFrom(source, 3, 5);
    EXPECT_EQ(window.GetValue(1, 1), 77);
    EXPECT_EQ(window.GetValue(0, 0), 0);
    window.CopyRegionFrom(source, 9, 9);
    EXPECT_EQ(window.GetValue(1, 1), 0);
}

TEST(MaskBackup, HasBackupNeedsANonZeroMatchingId) {
    TQMask zero(0);
    ClearMaskBackup();
    EXPECT_EQ(MaskBackup().Id(), 0);
    EXPECT_FALSE(zero.HasBackup());
    TQMask m;
    EXPECT_NE(m.Id(), 0);
    EXPECT_FALSE(m.HasBackup());
}

TEST(MaskBackup, MasksCreatedAloneTakeConsecutiveIds) {
    TQMask a, b;
    EXPECT_EQ(b.Id(), a.Id() + 1);
}

TEST(MaskBackup, RestoreAndSwapUndoAndRedoOneEdit) {
    TQMask m;
    Allocated(m, 6, 6);
    m.SetValue(1, 1, 100);
    m.UpdateBounds();
    m.SaveBackup();
    ASSERT_TRUE(m.HasBackup());
    m.FillShape(3, 3, 5, 5, 65535, false);
    m.SwapBackup(); // undo
    EXPECT_EQ(m.GetValue(4, 4), 0);
    EXPECT_EQ(m.GetValue(1, 1), 100);
    EXPECT_EQ(m.Bounds().Right, 1);
    m.SwapBackup(); // redo
    EXPECT_EQ(m.GetValue(4, 4), 65535);
    m.RestoreBackup();
    EXPECT_EQ(m.GetValue(4, 4), 0);
    TQMask other;
    Allocated(other, 6, 6, 9);
    other.RestoreBackup(); // not its copy
    EXPECT_EQ(other.GetValue(1, 1), 9);
}

TEST(MaskBackup, WithoutDataNothingIsSavedAndDestroyingTheOwnerClearsIt) {
    ClearMaskBackup();
    {
        TQMask m;
        m.SetSize(4, 4);
        m.SaveBackup();
        EXPECT_FALSE(m.HasBackup());
        m.Allocate();
        m.SaveBackup();
        EXPECT_TRUE(m.HasBackup());
    }
    EXPECT_EQ(MaskBackup().Id(), 0);
    EXPECT_FALSE(MaskBackup().IsAllocated());
}

TEST(Mask, ChangedIsReadOnce) {
    TQMask m;
    EXPECT_FALSE(m.TakeChanged());
    m.SetModified();
    EXPECT_TRUE(m.TakeChanged());
    EXPECT_FALSE(m.TakeChanged());
    EXPECT_TRUE(m.Modified());
}

TEST(Mask, AllocationFailureRaisesAndLeavesNoData) {
    TQMask m;
    m.SetSize(1000, 1000);
    SetPlaneAllocFailAbove(1 << 20);
    EXPECT_THROW(m.Allocate(), std::bad_alloc);
    SetPlaneAllocFailAbove(0);
    EXPECT_FALSE(m.IsAllocated());
    m.Allocate();
    EXPECT_EQ(m.CountSelected(), 0);
}
