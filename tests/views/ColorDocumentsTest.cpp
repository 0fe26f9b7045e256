/*
 * Checks how new documents are made from the planes of a colour image or from a raw sensor image.
 * ColourDocument gives a small source with one constant value per plane, so each result can be
 * worked out by hand. ExpectPlane then checks a result's name, size, value and the header card it
 * must have inherited. The last test makes plane allocation fail and expects no results to be left
 * behind.
 */
#include "views/ColorDocuments.h"

#include "core/ImaColor.h"
#include "core/LibPlaneAlloc.h"
#include "core/LibUiHooks.h"
#include "views/VelmoDocument.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// A 4 x 3 colour document "/data/m31.fit" whose every pixel is (red, green, blue).
std::unique_ptr<TVelmoDocument> ColourDocument(float red, float green, float blue) {
    // Plane1 holds the green plane when the image is in colour.
    auto document = CreateEmptyDocument(4, 3, true, true);
    document->Image().RedPlane().Fill(red);
    document->Image().Plane1().Fill(green);
    document->Image().BluePlane().Fill(blue);
    document->Image().WriteGeometry();
    TFitsStrings& header = document->Image().Header();
    // The card goes in before the last one, because a FITS header ends with its END card and
    // nothing after that belongs to it.
    header.Insert(header.Count() - 1, "OBJECT  = 'M31'");
    document->SetFileName("/data/m31.fit");
    return document;
}

void ExpectPlane(const std::unique_ptr<TVelmoDocument>& document, const std::string& name, float value) {
    // An ASSERT in a helper leaves only the helper, so the calling test goes on with its next
    // check.
    ASSERT_NE(document, nullptr) << name;
    EXPECT_EQ(document->FileName(), "/data/" + name);
    EXPECT_FALSE(document->Image().IsColor()) << name;
    EXPECT_EQ(document->Image().GetWidth(), 4) << name;
    EXPECT_EQ(document->Image().Plane1().GetPixel(2, 1), value) << name;
    const auto& cards = document->Image().Header().Cards();
    EXPECT_TRUE(std::any_of(cards.begin(), cards.end(), [](const std::string& card) {
        return card.starts_with("OBJECT  = 'M31'");
    })) << name;
}

} // namespace

TEST(ColorDocuments, DemosaicDocumentSizes) {
    TBWImage raw;
    raw.SetSize(10, 8);
    struct TCase {
        int Mode, Width;
        bool Colour;
    };
    // Modes 1 and 3 keep the full size, modes 0, 5 and 7 halve it. The height follows the width: 5
    // * 8 / 10 = 4.
    for (const TCase& c : {TCase{1, 10, true}, TCase{3, 10, true}, TCase{0, 5, true}, TCase{5, 5, false},
                           TCase{7, 5, false}}) {
        const auto document = CreateDemosaicDocument(raw, c.Mode);
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(document->Image().GetWidth(), c.Width) << c.Mode;
        EXPECT_EQ(document->Image().GetHeight(), c.Width * 8 / 10) << c.Mode;
        EXPECT_EQ(document->Image().IsColor(), c.Colour) << c.Mode;
    }
}

TEST(ColorDocuments, SplitPlanes) {
    const auto document = ColourDocument(10, 20, 30);
    std::unique_ptr<TVelmoDocument> r, g, b;
    ASSERT_TRUE(SplitColorPlanes(*document, r, g, b, false));
    ExpectPlane(r, "m31_R.fit", 10);
    ExpectPlane(g, "m31_G.fit", 20);
    ExpectPlane(b, "m31_B.fit", 30);
    ASSERT_TRUE(SplitColorPlanes(*document, r, g, b, true));
    // With the last argument true each result is the mean of two planes: M = (10 + 30) / 2 = 20, Y
    // = (10 + 20) / 2 = 15, C = (20 + 30) / 2 = 25.
    ExpectPlane(r, "m31_M.fit", 20);
    ExpectPlane(g, "m31_Y.fit", 15);
    ExpectPlane(b, "m31_C.fit", 25);
    // Halves round to the even neighbour.
    ASSERT_TRUE(SplitColorPlanes(*ColourDocument(11, 20, 30), r, g, b, true));
    // (11 + 30) / 2 = 20.5 goes down to 20, while (11 + 20) / 2 = 15.5 goes up to 16.
    EXPECT_EQ(r->Image().Plane1().GetPixel(0, 0), 20);
    EXPECT_EQ(g->Image().Plane1().GetPixel(0, 0), 16);

    auto mono = CreateEmptyDocument(4, 3, false, true);
    EXPECT_FALSE(SplitColorPlanes(*mono, r, g, b, false));
}

TEST(ColorDocuments, ExtractPlaneOrLuminance) {
    const auto document = ColourDocument(10, 20, 30.4f);
    std::unique_ptr<TVelmoDocument> plane;
    ASSERT_TRUE(ExtractColorPlane(*document, plane, 1));
    ExpectPlane(plane, "m31_R.fit", 10);
    ASSERT_TRUE(ExtractColorPlane(*document, plane, 3));
    // The stored 30.4 comes out as 30, so a single plane is rounded too.
    ExpectPlane(plane, "m31_B.fit", 30);
    // 0.3 * 10 + 0.59 * 20 + 0.11 * 30.4, rounded.
    ASSERT_TRUE(ExtractColorPlane(*document, plane, 7));
    // 3 + 11.8 + 3.344 = 18.144, which rounds to 18.
    ExpectPlane(plane, "m31_L.fit", 18);
}

TEST(ColorDocuments, NoMemoryKeepsNothing) {
    const auto document = ColourDocument(10, 20, 30);
    const TMessageBoxHandler previous = SetMessageBoxHandler([](const std::string&, const std::string&, int) { return IDOK; });
    // The limit is set after the source document exists, so only the planes of the results fail.
    // The handler answers message boxes, so none waits for a user.
    SetPlaneAllocFailAbove(16);
    std::unique_ptr<TVelmoDocument> r, g, b, plane;
    const bool split = SplitColorPlanes(*document, r, g, b, false);
    const bool extracted = ExtractColorPlane(*document, plane, 2);
    // The limit and the handler are global, so both are put back before the results are checked.
    SetPlaneAllocFailAbove(0);
    SetMessageBoxHandler(previous);
    EXPECT_FALSE(split);
    EXPECT_EQ(r, nullptr);
    EXPECT_EQ(b, nullptr);
    EXPECT_FALSE(extracted);
    EXPECT_EQ(plane, nullptr);
}
