/*
 * Checks how a mask is shown on a 32-bit bitmap: unselected pixels shaded with a tint or a
 * checkerboard, pixels mixed with a background bitmap, or the mask painted as grey levels. The
 * vector and plain paths must give identical bytes, so both run on the same seeded random input.
 * Two settings outlive a call and have to be put back: the SSE permission, which a scope guard
 * handles, and the thread count override, which is reset by hand. Drawing changes the bitmap in
 * place, so comparisons need a copy taken beforehand.
 */
#include "core/ImaMask.h"
#include "tests/core/MaskTestSupport.h"
#include "core/LibBitmap.h"
#include "core/LibNumeric.h"
#include "core/LibThreads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {
// Sets the SSE permission for a scope and permits it again at the end, also when a failed ASSERT
// returns early. The destructor sets true and not the earlier value, so a guard nested in one that
// forbids SSE would lift that ban when it ends.
struct SseGuard {
    explicit SseGuard(bool permit) { SetPermitSSE(permit); }
    ~SseGuard() { SetPermitSSE(true); }
};

TBitmap RandomBitmap(int w, int h, uint32_t seed) {
    TBitmap b(w, h);
    for (int y = 0; y < h; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(b.Row(y));
        // The cast comes before the product so that it wraps in unsigned arithmetic instead of
        // overflowing a signed int.
        for (int x = 0; x < w; ++x) row[x] = static_cast<uint32_t>(LcgRandom(-1, seed)) * 2654435761u;
    }
    return b;
}

// Soft values with every special level among them.
void RandomValues(TQMask& m, uint32_t seed) {
    // 65279 and 65280 are neighbours on purpose: shading still blends the first and leaves the
    // pixel alone from the second on.
    const uint16_t special[] = {0, 1, 255, 256, 32768, 65279, 65280, 65535};
    for (int y = 0; y < m.Height(); ++y)
        for (int x = 0; x < m.Width(); ++x) {
            // One case takes a special level, one full selection and one any 16-bit value, so hard
            // and soft pixels lie side by side in a row.
            const int pick = LcgRandom(3, seed);
            const uint16_t v = pick == 0 ? special[LcgRandom(8, seed)] : pick == 1 ? 65535 : LcgRandom(65536, seed);
            m.SetValue(x, y, v);
        }
}

std::vector<uint8_t> BytesOf(const TBitmap& b) { return {b.Bits(), b.Bits() + b.SizeBytes()}; }

enum class TShade { Checkerboard, Tint, Background };

TBitmap Shaded(const TQMask& m, TShade shade, bool sse) {
    SseGuard guard(sse);
    // The seeds are fixed, so two calls with the same mask and shade differ in the SSE setting
    // alone.
    TBitmap b = RandomBitmap(m.Width(), m.Height(), 7);
    const TBitmap background = RandomBitmap(m.Width(), m.Height(), 8);
    if (shade == TShade::Background)
        m.DrawOverBackground(b, background);
    else
        m.DrawShade(b, shade == TShade::Checkerboard);
    return b;
}
} // namespace

TEST(MaskShade, BlendPixelMixesEveryByte) {
    EXPECT_EQ(BlendPixel(0x10203040, 0xF0E0D0C0, 0), 0x10203040u);
    EXPECT_EQ(BlendPixel(0x10203040, 0xF0E0D0C0, 256), 0xF0E0D0C0u);
    // The second pixel has weight 128 of 256, and the result is rounded down: 255 * 128 / 256 =
    // 127.5 becomes 0x7F.
    EXPECT_EQ(BlendPixel(0x00000000, 0xFFFFFFFF, 128), 0x7F7F7F7Fu);
    EXPECT_EQ(BlendPixel(0xFF00FF00, 0x00FF00FF, 64), 0xBF3FBF3Fu);
    // 255 * 255 / 256 is just over 254, so the smallest weight already lowers a full byte by one.
    EXPECT_EQ(BlendPixel(0x000000FF, 0x00000000, 1), 0x000000FEu);
}

TEST(MaskShade, VectorAndPlainPathsGiveTheSameBitmap) {
    // Without SSE2 there is no vector path to hold against the plain one.
    if (!CpuHasSSE2()) GTEST_SKIP() << "no SSE2";
    // 37 is no multiple of 4 or 8, 64 is one of both, and 3 and 1 are narrower than a register of
    // four pixels, so rows with and without a remainder occur.
    for (const auto& size : {std::pair{37, 13}, {64, 9}, {3, 5}, {1, 1}})
        for (TShade shade : {TShade::Checkerboard, TShade::Tint, TShade::Background}) {
            TQMask m;
            Allocated(m, size.first, size.second);
            RandomValues(m, 11 + size.first);
            const TBitmap plain = Shaded(m, shade, false);
            const TBitmap vector = Shaded(m, shade, true);
            EXPECT_EQ(BytesOf(vector), BytesOf(plain)) << size.first << "x" << size.second << " " << int(shade);
        }
}

TEST(MaskShade, ShadesTheUnselectedAndBlendsTheSoftPixels) {
    for (bool sse : {false, true}) {
        SseGuard guard(sse);
        TQMask m;
        Allocated(m, 16, 16, 65280);
        m.SetValue(0, 0, 0);
        m.SetValue(1, 0, 32768);
        // One below 65280: its high byte is 254, so it is blended with that weight, while its
        // neighbours at 65280 stay untouched.
        m.SetValue(2, 0, 65279);
        m.SetValue(8, 0, 0);
        m.SetValue(8, 8, 0);
        TBitmap b(16, 16);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) reinterpret_cast<uint32_t*>(b.Row(y))[x] = 0xAAFFFFFF;
        // Copied before the first drawing, so that the checkerboard also starts from the plain
        // 0xAAFFFFFF pixels.
        TBitmap checker = b;
        m.DrawShade(b, false);
        const auto pixel = [](const TBitmap& bm, int x, int y) { return reinterpret_cast<const uint32_t*>(bm.Row(y))[x]; };
        // The sum is 0x6F2F27 with a top byte of 0, so the 0xAA of an unselected pixel is lost.
        const uint32_t tint = 0x1F1F1F + 0x501008;
        EXPECT_EQ(pixel(b, 0, 0), tint);
        // 32768 / 256 = 128, so the bitmap's own pixel gets half the weight against the tint.
        EXPECT_EQ(pixel(b, 1, 0), BlendPixel(tint, 0xAAFFFFFF, 128));
        EXPECT_EQ(pixel(b, 2, 0), BlendPixel(tint, 0xAAFFFFFF, 254));
        EXPECT_EQ(pixel(b, 3, 0), 0xAAFFFFFFu);
        EXPECT_EQ(pixel(b, 5, 15), 0xAAFFFFFFu);
        m.DrawShade(checker, true);
        EXPECT_EQ(pixel(checker, 0, 0), 0xE4E4E4u);
        EXPECT_EQ(pixel(checker, 8, 0), 0xF8F8F8u);
        // Eight pixels to the right the colour changes, and eight more down it changes back, as on
        // a board with squares of 8 x 8.
        EXPECT_EQ(pixel(checker, 8, 8), 0xE4E4E4u);
        EXPECT_EQ(pixel(checker, 1, 1), 0xAAFFFFFFu);
    }
}

TEST(MaskShade, EmptyMaskShadesEverythingAndFullMaskNothing) {
    TQMask empty, full;
    Allocated(empty, 21, 6);
    Allocated(full, 21, 6, 65535);
    const TBitmap original = RandomBitmap(21, 6, 3);
    TBitmap b = original;
    full.DrawShade(b, false);
    EXPECT_EQ(BytesOf(b), BytesOf(original));
    // b still equals the random original here, so a pixel that was skipped would very likely show
    // a colour other than the two of the board.
    empty.DrawShade(b, true);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 21; ++x) {
            const uint32_t p = b.GetPixel(x, y);
            ASSERT_TRUE(p == 0xE4E4E4 || p == 0xF8F8F8);
        }
}

TEST(MaskShade, WrongBitmapsOrNoDataLeaveTheBitmapAlone) {
    TQMask m, none;
    Allocated(m, 8, 8);
    // This mask gets a size but no values, unlike m, which goes through Allocated.
    none.SetSize(8, 8);
    TBitmap other = RandomBitmap(8, 9, 1);
    TBitmap rgb(8, 8, TPixelFormat::pf24bit);
    TBitmap ok = RandomBitmap(8, 8, 2);
    const TBitmap otherBefore = other, okBefore = ok;
    m.DrawShade(other, false);
    m.DrawShade(rgb, false);
    none.DrawShade(ok, true);
    // Here the target fits and the background is one row too tall, so the target has to stay as it
    // was.
    m.DrawOverBackground(ok, other);
    EXPECT_FALSE(m.PaintGrey(other));
    EXPECT_FALSE(none.PaintGrey(ok));
    EXPECT_EQ(BytesOf(other), BytesOf(otherBefore));
    EXPECT_EQ(BytesOf(ok), BytesOf(okBefore));
    // Relies on a new bitmap starting out as zeros, since no copy of it was taken.
    EXPECT_EQ(BytesOf(rgb), std::vector<uint8_t>(rgb.SizeBytes(), 0));
}

TEST(MaskShade, PaintGreyShowsTheLevelAndAddsTheTagToRed) {
    TQMask m;
    Allocated(m, 2, 1);
    m.SetValue(0, 0, 0x8012);
    m.SetValue(1, 0, 0xF000);
    TBitmap b(2, 1);
    reinterpret_cast<uint32_t*>(b.Row(0))[0] = 0x10123456;
    reinterpret_cast<uint32_t*>(b.Row(0))[1] = 0x20000000;
    ASSERT_TRUE(m.PaintGrey(b));
    // Level 0x8012 shows as its high byte 0x80. The tag 0x10 stays in the top byte and is added to
    // red: 0x80 + 0x10 = 0x90.
    EXPECT_EQ(reinterpret_cast<uint32_t*>(b.Row(0))[0], 0x10908080u);
    // 0xF0 + 0x20 would be 0x110, so red stops at 0xFF.
    EXPECT_EQ(reinterpret_cast<uint32_t*>(b.Row(0))[1], 0x20FFF0F0u);
}

// Widths that leave a tail after the eight-pixel blocks, tags that push the red sum past 255, and a
// split over threads: every pixel as the one-pixel rule gives it.
TEST(MaskShade, PaintGreyGivesEachPixelsRuleOnEverySizeAndThreadCount) {
    for (int threads : {1, 3})
        for (auto [w, h] : {std::pair{1, 1}, {7, 3}, {13, 40}, {67, 67}}) {
            SetThreadCountOverride(threads);
            TQMask m;
            Allocated(m, w, h);
            RandomValues(m, 7u * w + h);
            TBitmap b = RandomBitmap(w, h, 3u * w + h);
            // PaintGrey overwrites the pixels whose top bytes it reads, so the expected values
            // need the bitmap as it was.
            const TBitmap before = b;
            ASSERT_TRUE(m.PaintGrey(b));
            // Reset before the pixel checks, because a failing ASSERT there leaves the test and
            // would pass the override on to later ones.
            SetThreadCountOverride(0);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const uint32_t pixel = reinterpret_cast<const uint32_t*>(before.Row(y))[x];
                    const uint32_t grey = m.GetValue(x, y) >> 8, top = pixel >> 24;
                    // The sum is capped before the shift; a carry out of red would otherwise
                    // change the top byte.
                    const uint32_t want = top << 24 | std::min(grey + top, 255u) << 16 | grey << 8 | grey;
                    ASSERT_EQ(reinterpret_cast<const uint32_t*>(b.Row(y))[x], want)
                        << w << "x" << h << " at " << x << "," << y << " threads " << threads;
                }
        }
}
