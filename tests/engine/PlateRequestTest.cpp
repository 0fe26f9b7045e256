#include "engine/PlateRequest.h"

#include "core/ImaColor.h"
#include "core/uVelmorix.h"
#include "engine/PlateSolveDb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {
TPlateRequest Request(float width, float sizeError, float raRange) {
    return {width, sizeError, 30, 120, 35, raRange, 3, 2, 0};
}
} // namespace

TEST(PlateRequest, NineValuesInTheirOrder) {
    const float values[9] = {30, 5, 10, 120, 35, 2, 3, 6, 0};
    TPlateRequest r;
    std::memcpy(&r, values, sizeof r);
    EXPECT_EQ(r.FieldWidthArcmin, 30);
    EXPECT_EQ(r.Dec, 35);
    EXPECT_EQ(r.MinScore, 6);
}

TEST(PlateRequest, Rules) {
    TPlateSolveOptions options;
    options.FieldX = 45;
    options.ErrorPercX = 8;
    options.ErrorRot = 90;
    TPlateRequestArguments a;
    ASSERT_TRUE(PreparePlateRequest(Request(30, 0.5f, 1.5f), options, a));
    EXPECT_DOUBLE_EQ(a.FieldWidth, 0.5);
    EXPECT_DOUBLE_EQ(a.SizeErrorRel, 0.01); // raised to 1 %
    EXPECT_DOUBLE_EQ(a.RotationError, 30);
    EXPECT_DOUBLE_EQ(a.RaRange, 1.5);
    EXPECT_DOUBLE_EQ(a.DecRange, 3);
    EXPECT_DOUBLE_EQ(a.MinScore, 4); // raised to 4
    // No field width: width and both errors from the options; no range: both 2.
    ASSERT_TRUE(PreparePlateRequest(Request(0, 50, 0), options, a));
    EXPECT_DOUBLE_EQ(a.FieldWidth, 0.75);
    EXPECT_DOUBLE_EQ(a.SizeErrorRel, 0.08);
    EXPECT_DOUBLE_EQ(a.RotationError, 90);
    EXPECT_DOUBLE_EQ(a.RaRange, 2);
    EXPECT_DOUBLE_EQ(a.DecRange, 2);
    EXPECT_TRUE(PreparePlateRequest(Request(30, 100, 1), options, a));
    EXPECT_FALSE(PreparePlateRequest(Request(30, 100.5f, 1), options, a));
    options.ErrorPercX = 150;
    EXPECT_FALSE(PreparePlateRequest(Request(0, 5, 1), options, a));
}

TEST(PlateRequest, ValuesThatAreNotFiniteAnswerZero) {
    const TPlateSolveOptions options;
    TQImage image;
    for (int k = 0; k < 9; ++k)
        for (float bad : {NAN, INFINITY, -INFINITY}) {
            TPlateRequest r = Request(30, 5, 2);
            reinterpret_cast<float*>(&r)[k] = bad;
            TPlateRequestArguments a;
            EXPECT_FALSE(PreparePlateRequest(r, options, a)) << k;
            EXPECT_EQ(AnswerPlateRequest(r, options, image, nullptr), 0) << k;
        }
}

TEST(PlateRequest, WithoutCatalogueAnswersZero) {
    FreePlateSolveDb();
    const TPlateSolveOptions options;
    TQImage image;
    image.Allocate(200, 200, false);
    EXPECT_EQ(AnswerPlateRequest(Request(30, 5, 2), options, image, nullptr), 0);
}
