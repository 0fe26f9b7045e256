/*
 * Checks the conversion of a raw mosaic, with one colour sample per pixel, into full-size colour,
 * half-size colour or a half-size single plane. TOpenCvFixture supplies reference planes for the
 * bilinear method, while FlatField builds mosaics whose true colour is known at every site, so
 * that any mix-up of sites or patterns shows as a wrong channel. The remaining tests cover the
 * mode numbers, targets that do not fit, and the behaviour of the three methods at an edge. In a
 * colour image Plane1 holds green, next to RedPlane and BluePlane.
 */
#include "engine/IPColor.h"

#include "ColourTestSupport.h"

#include <fstream>
#include <string>
#include <vector>

namespace {

// OpenCV's bilinear colour of a random mosaic for the four patterns (tests/data/bayer).
struct TOpenCvFixture {
    int Width = 0, Height = 0;
    std::vector<float> Mosaic;
    std::vector<float> Colour[4][3]; // pattern, then red, green, blue

    // The file holds the size, the mosaic, and then for each pattern a word, its number and three
    // planes. A missing file leaves Width at 0, and a pattern number out of sequence ends the
    // reading with the later planes empty; the test asserts on both before it compares anything.
    TOpenCvFixture() {
        std::ifstream in(VELMORIX_TEST_DATA "/bayer/bayer.values");
        in >> Width >> Height;
        auto read = [&](std::vector<float>& values) {
            values.resize(static_cast<size_t>(Width) * Height);
            for (float& v : values) in >> v;
        };
        read(Mosaic);
        for (int p = 0; p < 4; ++p) {
            std::string word;
            int pattern = -1;
            in >> word >> pattern;
            if (pattern != p) return;
            for (auto& plane : Colour[p]) read(plane);
        }
    }
};

// Value of a flat colour field at (x, y): red, green or blue by the pattern's site.
float FlatField(int pattern, int x, int y) {
    // Column and row parity of the blue site for each pattern. Red sits diagonally opposite and
    // the other two sites are green: in pattern 2 blue is at (0, 1), so (1, 0) is red and gives
    // 900.
    static const int blue[4][2] = {{0, 0}, {1, 1}, {0, 1}, {1, 0}};
    const int bx = blue[pattern][0], by = blue[pattern][1];
    if ((x & 1) == bx && (y & 1) == by) return 300;
    if ((x & 1) != bx && (y & 1) != by) return 900;
    return 500;
}

} // namespace

TEST(ColourDemosaic, BilinearMatchesOpenCv) {
    const TOpenCvFixture fixture;
    ASSERT_GT(fixture.Width, 0);
    TBWImage raw;
    FillPlane(raw, fixture.Width, fixture.Height,
              [&](int x, int y) { return fixture.Mosaic[static_cast<size_t>(y) * fixture.Width + x]; });
    for (int pattern = 0; pattern < 4; ++pattern) {
        // Blue is read last for each pattern, so its size shows that the reading got as far as
        // this pattern's third plane.
        ASSERT_EQ(fixture.Colour[pattern][2].size(), fixture.Mosaic.size());
        TQImage image;
        image.Allocate(fixture.Width, fixture.Height, true);
        GRGBSynth1x1(image, raw, pattern, 1);
        const TBWImage* planes[3] = {&image.RedPlane(), &image.Plane1(), &image.BluePlane()};
        // The outermost rows and columns are left out of the comparison with the reference; the
        // flat-field test covers them.
        for (int c = 0; c < 3; ++c)
            for (int y = 1; y < fixture.Height - 1; ++y)
                for (int x = 1; x < fixture.Width - 1; ++x)
                    EXPECT_NEAR(planes[c]->GetPixel(x, y),
                                fixture.Colour[pattern][c][static_cast<size_t>(y) * fixture.Width + x], 0.5)
                        << "pattern " << pattern << " channel " << c << " at " << x << ", " << y;
    }
}

TEST(ColourDemosaic, FlatFieldsAndGreyComeBackExactly) {
    for (int pattern = 0; pattern < 4; ++pattern)
        for (int method = 1; method <= 3; ++method) {
            TBWImage raw;
            // The odd size 9 x 7 ends each row and column in half a mosaic cell, and the loops
            // below include the border, so sites with missing neighbours must come out exact too.
            FillPlane(raw, 9, 7, [&](int x, int y) { return FlatField(pattern, x, y); });
            TQImage image;
            image.Allocate(9, 7, true);
            GRGBSynth1x1(image, raw, pattern, method);
            for (int y = 0; y < 7; ++y)
                for (int x = 0; x < 9; ++x) {
                    float r, g, b;
                    image.GetPixelRGB(x, y, r, g, b);
                    ASSERT_EQ(r, 900) << pattern << " " << method << " at " << x << ", " << y;
                    ASSERT_EQ(g, 500) << pattern << " " << method << " at " << x << ", " << y;
                    ASSERT_EQ(b, 300) << pattern << " " << method << " at " << x << ", " << y;
                }
            FillPlane(raw, 9, 7, [](int, int) { return 1234; });
            GRGBSynth1x1(image, raw, pattern, method);
            for (int p = 1; p <= 3; ++p)
                for (int64_t i = 0; i < image.GetPixelCount(); ++i) ASSERT_EQ(image.Plane(p)->Data()[i], 1234);
        }
    // The half size gives the field's colour too, in every pattern.
    for (int pattern = 0; pattern < 4; ++pattern) {
        TBWImage raw;
        FillPlane(raw, 8, 6, [&](int x, int y) { return FlatField(pattern, x, y); });
        TQImage image;
        AllocateDemosaicImage(image, 8, 6, 0);
        DemosaicImage(image, raw, pattern, 0);
        float r, g, b;
        // (3, 2) is the last pixel of the 4 x 3 result, made from raw columns 6 and 7 and rows 4
        // and 5.
        image.GetPixelRGB(3, 2, r, g, b);
        EXPECT_EQ(r, 900);
        EXPECT_EQ(g, 500);
        EXPECT_EQ(b, 300);
    }
}

TEST(ColourDemosaic, ModesSizesAndFallbacks) {
    TQImage image;
    AllocateDemosaicImage(image, 10, 8, 2);
    EXPECT_TRUE(image.IsColor());
    EXPECT_EQ(image.GetWidth(), 10);
    AllocateDemosaicImage(image, 10, 8, 7);
    EXPECT_FALSE(image.IsColor());
    EXPECT_EQ(image.GetWidth(), 5);
    EXPECT_EQ(image.GetHeight(), 4);

    // Red 30, greens 10 and 20, blue 60 (pattern 0: blue at (0, 0), red at (1, 1)).
    TBWImage cell;
    FillPlane(cell, 2, 2, [](int x, int y) { return x == y ? (x == 0 ? 60 : 30) : (x == 1 ? 10 : 20); });
    TQImage grey;
    AllocateDemosaicImage(grey, 2, 2, 7);
    DemosaicImage(grey, cell, 0, 7);
    // The two greens are averaged first: (30 + 15 + 60) / 3 = 35. A plain mean of the four sites
    // would be 30.
    EXPECT_EQ(grey.Plane1().GetPixel(0, 0), 35);
    // Indexed by mode - 3: mode 4 gives green, the mean of 10 and 20, mode 5 red and mode 6 blue.
    // Entry 0 is not read.
    const float channel[4] = {15, 15, 30, 60};
    for (int mode = 4; mode <= 6; ++mode) {
        DemosaicImage(grey, cell, 0, mode);
        EXPECT_EQ(grey.Plane1().GetPixel(0, 0), channel[mode - 3]) << mode;
    }

    // Mode 2 on a raw of another size than the image bins instead.
    TBWImage raw;
    FillPlane(raw, 8, 6, [](int x, int y) { return FlatField(0, x, y); });
    TQImage half;
    half.Allocate(4, 3, true);
    DemosaicImage(half, raw, 0, 2);
    float r, g, b;
    half.GetPixelRGB(2, 1, r, g, b);
    EXPECT_EQ(r, 900);
    EXPECT_EQ(b, 300);

    // A monochrome target, a raw too small for the half size: nothing written.
    TQImage mono;
    mono.Allocate(8, 6, false);
    mono.Fill(7);
    GRGBSynth1x1(mono, raw, 0, 1);
    EXPECT_EQ(mono.Plane1().GetPixel(3, 3), 7);
    // An 8 x 6 target at half size would need a raw of 16 x 12, so the 8 x 6 raw is too small.
    DemosaicHalf(mono, raw, 0, 4);
    EXPECT_EQ(mono.Plane1().GetPixel(3, 3), 7);
}

TEST(ColourDemosaic, SameOnEveryPath) {
    TBWImage raw;
    FillNoise(raw, 330, 250, 0, 60000, 55);
    for (int method = 1; method <= 3; ++method)
        ExpectSameOnEveryPath([&](TQImage& image) {
            // The lambda allocates its own target because GRGBSynth1x1 writes only to an image
            // that is already in colour.
            image.Allocate(330, 250, true);
            GRGBSynth1x1(image, raw, 2, method);
        });
}

TEST(ColourDemosaic, GradientMethodsFollowAnEdge) {
    // A grey frame with a vertical edge between columns 4 and 5: at the red and blue sites beside
    // it the gradient methods take green along the edge, the bilinear one across it.
    TBWImage raw;
    FillPlane(raw, 10, 8, [](int x, int) { return x < 5 ? 100 : 1000; });
    for (int method = 1; method <= 3; ++method) {
        TQImage image;
        image.Allocate(10, 8, true);
        GRGBSynth1x1(image, raw, 0, method);
        // Pattern 0: (4, 2) is blue, (5, 3) red.
        const float left = image.Plane1().GetPixel(4, 2), right = image.Plane1().GetPixel(5, 3);
        if (method == 1) {
            // Bilinear green is the mean of the four neighbours: (100 + 1000 + 100 + 100) / 4 =
            // 325 at column 4, and (100 + 1000 + 1000 + 1000) / 4 = 775 at column 5.
            EXPECT_EQ(left, 325);
            EXPECT_EQ(right, 775);
        } else {
            EXPECT_NEAR(left, 100, 1) << method;
            EXPECT_NEAR(right, 1000, 1) << method;
        }
    }
}
