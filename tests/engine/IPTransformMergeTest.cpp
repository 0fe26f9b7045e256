/*
 * Checks pixelwise merging of a second image into a target, which is changed in place, and the
 * matching of background levels between two images. Both inputs first pass through two steps of
 * their own, giving p from the target and q from the second image, and the operation code then
 * combines p and q. Multiply and divide also use the mean of q, which keeps the result near the
 * level of p. MergeFilterBW works on one plane and MergeFilter on whole images; both return false
 * when they refuse their input.
 */
#include "engine/IPTransform.h"

#include "core/ImaColor.h"
#include "core/LibThreads.h"
#include "TransformTestSupport.h"

#include <gtest/gtest.h>

#include <random>

using namespace transform_test;

TEST(MergeFilter, EveryOperationOnOnePixelPair) {
    // p = (4 + 2) * 0.5 = 3 and q = 6 * 0.5 + 1 = 4 (a constant second plane: mean 4).
    struct Case {
        int Operation;
        float Expected;
    };
    // With the mean of q at 4, multiply gives p * q / mean = 3 * 4 / 4 = 3 and divide gives p *
    // mean / q = 3 * 4 / 4 = 3.
    for (const Case& c : {Case{moAdd, 7}, Case{moSubtract, -1}, Case{moMultiply, 3}, Case{moDivide, 3}, Case{moMin, 3},
                          Case{moMax, 4}, Case{moAbsDifference, 1}, Case{moAverage, 3.5f}}) {
        TBWImage target, second;
        target.SetSize(3, 2);
        second.SetSize(3, 2);
        target.Fill(4);
        second.Fill(6);
        // Each flag belongs to the number at the same place in the list: true adds it, false
        // multiplies by it. The first two pairs act on the target, the last two on the second
        // plane.
        MergeFilterBW(target, second, c.Operation, true, false, false, true, 2, 0.5, 0.5, 1);
        EXPECT_FLOAT_EQ(target.GetPixel(2, 1), c.Expected) << c.Operation;
    }
}

TEST(MergeFilter, AddingWithUnitStepsAddsTheImages) {
    TQImage target, second, expected;
    target.Allocate(7, 5, true);
    // The second image is monochrome, so its only plane is added to all three planes of the
    // target.
    second.Allocate(7, 5, false);
    for (int p = 1; p <= 3; ++p) FillRandom(*target.Plane(p), p, 0, 100);
    FillRandom(second.Plane1(), 9, 0, 100);
    target.CopyTo(expected);
    // Four false flags with four ones multiply by 1, which leaves both inputs as they are.
    MergeFilter(target, second, moAdd, false, false, false, false, 1, 1, 1, 1);
    for (int p = 1; p <= 3; ++p)
        for (int x = 0; x < 7; ++x)
            EXPECT_FLOAT_EQ(target.Plane(p)->GetPixel(x, 3), expected.Plane(p)->GetPixel(x, 3) + second.Plane1().GetPixel(x, 3));
}

TEST(MergeFilter, MultiplyByAConstantFiveLeavesTheImage) {
    TBWImage target, second, original;
    target.SetSize(6, 4);
    FillRandom(target, 3, 0, 1000);
    original.SetSize(6, 4);
    target.CopyDataTo(original);
    second.SetSize(6, 4);
    second.Fill(5);
    // The mean of q is 5, so a pixel v becomes v * 5 / 5 = v.
    MergeFilterBW(target, second, moMultiply, false, false, false, false, 1, 1, 1, 1);
    for (int x = 0; x < 6; ++x) EXPECT_FLOAT_EQ(target.GetPixel(x, 2), original.GetPixel(x, 2));
}

TEST(MergeFilter, DivisionByZeroTakesTheMeanTimesTheFirstImage) {
    TBWImage target, second;
    target.SetSize(2, 1);
    second.SetSize(2, 1);
    target.Fill(10);
    second.SetPixel(0, 0, 0);
    second.SetPixel(1, 0, 8);
    MergeFilterBW(target, second, moDivide, false, false, false, false, 1, 1, 1, 1);
    // The mean of 0 and 8 is 4. Where q is 0 the division is left out and mean * p = 40 remains.
    EXPECT_FLOAT_EQ(target.GetPixel(0, 0), 4 * 10);
    EXPECT_FLOAT_EQ(target.GetPixel(1, 0), 4 * 10 / 8.0f);
}

TEST(MergeFilter, AZeroMeanCountsAsOne) {
    TBWImage target, second;
    target.SetSize(2, 1);
    second.SetSize(2, 1);
    target.Fill(10);
    // -2 and 2 average to 0, which would wipe out a quotient and make a product divide by zero.
    // With 1 in its place, 10 * 2 / 1 = 20 and 1 * 10 / 2 = 5.
    second.SetPixel(0, 0, -2);
    second.SetPixel(1, 0, 2);
    for (int operation : {moMultiply, moDivide}) {
        // The merge overwrites its target, so the second operation needs a fresh 10.
        target.Fill(10);
        MergeFilterBW(target, second, operation, false, false, false, false, 1, 1, 1, 1);
        EXPECT_FLOAT_EQ(target.GetPixel(1, 0), operation == moMultiply ? 20 : 5) << operation;
    }
}

TEST(MergeFilter, DifferentSizesAndUnknownCodesChangeNothing) {
    TBWImage target, second;
    target.SetSize(3, 3);
    target.Fill(1);
    second.SetSize(3, 2);
    second.Fill(5);
    EXPECT_FALSE(MergeFilterBW(target, second, moAdd, false, false, false, false, 1, 1, 1, 1));
    EXPECT_EQ(target.GetPixel(1, 1), 1);
    second.SetSize(3, 3);
    second.Fill(5);
    EXPECT_FALSE(MergeFilterBW(target, second, 8, false, false, false, false, 1, 1, 1, 1));
    EXPECT_EQ(target.GetPixel(1, 1), 1);
    // The same planes merge with a known code, so the refusal before came from code 8 alone.
    EXPECT_TRUE(MergeFilterBW(target, second, moAdd, false, false, false, false, 1, 1, 1, 1));
    EXPECT_EQ(target.GetPixel(1, 1), 6);
}

TEST(MergeFilter, ImagesOfDifferentSizesAreRefusedUntouched) {
    TQImage target, second;
    target.Allocate(4, 3, true);
    target.Fill(1);
    second.Allocate(4, 2, true);
    second.Fill(5);
    EXPECT_FALSE(MergeFilter(target, second, moAdd, false, false, false, false, 1, 1, 1, 1));
    // The refusal must come before the first plane is changed, or the image would be left partly
    // merged.
    for (int p = 1; p <= 3; ++p) EXPECT_EQ(target.Plane(p)->GetPixel(3, 2), 1) << p;
    second.Allocate(4, 3, false);
    second.Fill(5);
    EXPECT_TRUE(MergeFilter(target, second, moAdd, false, false, false, false, 1, 1, 1, 1));
    for (int p = 1; p <= 3; ++p) EXPECT_EQ(target.Plane(p)->GetPixel(3, 2), 6) << p;
}

TEST(MergeFilter, OneAndEightThreadsGiveTheSameValues) {
    TBWImage second;
    second.SetSize(91, 67);
    FillRandom(second, 4, -50, 300);
    TBWImage results[2];
    for (int k = 0; k < 2; ++k) {
        // The guard lives for one pass of the loop, so each merge runs under its own thread count.
        // Division is the telling case, since its mean depends on the whole plane.
        const ThreadCountGuard threads(k ? 8 : 1);
        results[k].SetSize(91, 67);
        FillRandom(results[k], 5, 0, 1000);
        MergeFilterBW(results[k], second, moDivide, true, false, false, true, 3, 0.5, 2, 7);
    }
    ExpectSamePlane(results[0], results[1]);
}

TEST(MatchBackground, AddsTheDifferenceToEveryPlane) {
    TQImage image, reference;
    image.Allocate(40, 30, true);
    image.Fill(100);
    // This pixel would lift the mean of its plane from 100 to 103.25. The shift is still 250 - 100
    // = 150, so a single bright pixel does not disturb it.
    image.RedPlane().SetPixel(5, 5, 4000);
    reference.Allocate(40, 30, false);
    reference.Fill(250);
    MatchBackground(image, reference);
    EXPECT_EQ(image.Plane1().GetPixel(1, 1), 250);
    EXPECT_EQ(image.BluePlane().GetPixel(1, 1), 250);
    EXPECT_EQ(image.RedPlane().GetPixel(5, 5), 4150);
    // Background keeps the level measured before the shift, although the pixels now lie at 250.
    // The reference gets its own level stored too.
    EXPECT_EQ(image.Background, 100);
    EXPECT_EQ(reference.Background, 250);
}
