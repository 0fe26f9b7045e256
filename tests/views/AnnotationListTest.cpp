/*
 * Checks the annotation rectangle helpers and the list that owns the annotations: loading,
 * selecting, ordering, transforming and merging them. Most list tests build their items through
 * AddAt or FillThree, act on the list, then compare rectangles, texts or pointers with worked
 * values. Three pieces of list state run through the tests: the selection, the remembered
 * annotation that Reselect returns to, and the Modified flag. Because adding items is itself a
 * change to the list, tests about Modified reset it after the setup.
 */
#include "AnnotationTestSupport.h"

#include "views/AnnotationList.h"

#include <gtest/gtest.h>

namespace {

// The list takes ownership, so the returned pointer is only a handle for comparisons and dies with
// the item.
TAnnotation* AddAt(TAnnotationList& list, TAnnotRect rect, const std::string& text = "") {
    auto a = std::make_unique<TAnnotation>();
    a->Rect = rect;
    a->Text = text;
    TAnnotation* raw = a.get();
    list.Add(std::move(a));
    return raw;
}

// Three annotations side by side.
void FillThree(TAnnotationList& list) {
    for (int i = 0; i < 3; ++i) AddAt(list, {100 * i, 0, 100 * i + 50, 50}, std::to_string(i));
    list.Modified = false;
}

} // namespace

// The corners are given in descending order, so the measures must not depend on which corner comes
// first. Sizes count both edge pixels: 10 - 1 + 1 = 10 and 20 - 5 + 1 = 16.
TEST(AnnotationRect, Measures) {
    const TAnnotRect r{10, 20, 1, 5};
    EXPECT_EQ(AnnotRectCenterX(r), 5);
    EXPECT_EQ(AnnotRectCenterY(r), 12);
    EXPECT_EQ(AnnotRectCenterX({-3, 0, 0, 0}), -1); // truncation toward zero
    EXPECT_EQ(AnnotRectWidth(r), 10);
    EXPECT_EQ(AnnotRectHeight(r), 16);
    // The hit area reaches 4 pixels beyond the rectangle: the left edge is 1, so -3 is in and -4
    // is out, while 24 is 20 + 4.
    EXPECT_TRUE(AnnotRectContains(r, -3, 24));
    EXPECT_FALSE(AnnotRectContains(r, -4, 24));
    EXPECT_TRUE(AnnotRectNearlyEqual(r, {11, 21, 2, 4}));
    EXPECT_FALSE(AnnotRectNearlyEqual(r, {11, 21, 2, 3}));
    TAnnotRect moved = r;
    AnnotRectMoveCenter(moved, 0, 0);
    // The centre (5, 12) goes to (0, 0), so every x drops by 5 and every y by 12.
    EXPECT_EQ(moved, (TAnnotRect{5, 8, -4, -7}));
    TAnnotRect scaled{3, 5, -3, 7};
    AnnotRectScale(scaled, 0.5, 0.5);
    EXPECT_EQ(scaled, (TAnnotRect{2, 2, -2, 4})); // halves go to the even neighbour
}

TEST(AnnotationRect, TouchesImage) {
    struct Case {
        TAnnotRect r;
        bool touches;
    };
    // The outermost pixels of the 100 x 50 image do not count: a rectangle must reach column 1 or
    // start by column 98.
    const Case cases[] = {
        {{10, 10, 20, 20}, true}, {{-20, -20, 0, 5}, false}, {{-20, -20, 1, 1}, true},
        {{99, 10, 120, 20}, false}, {{98, 10, 120, 20}, true}, {{10, 49, 20, 70}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(AnnotRectTouchesImage(c.r, 100, 50), c.touches) << c.r.X1 << " " << c.r.Y1;
}

TEST(AnnotationRect, NearestCorner) {
    const TAnnotRect r{0, 0, 100, 40};
    // Corners are numbered (X1, Y1) = 1, (X2, Y2) = 2, (X1, Y2) = 3 and (X2, Y1) = 4, with 0 for
    // none.
    EXPECT_EQ(AnnotRectNearestCorner(r, 3, -5), 1);
    EXPECT_EQ(AnnotRectNearestCorner(r, 108, 48), 2);
    EXPECT_EQ(AnnotRectNearestCorner(r, -8, 40), 3);
    EXPECT_EQ(AnnotRectNearestCorner(r, 100, 0), 4);
    EXPECT_EQ(AnnotRectNearestCorner(r, 9, 0), 0);   // beyond 8
    EXPECT_EQ(AnnotRectNearestCorner({0, 0, 10, 10}, 5, 4), 0); // the centre is nearer
}

TEST(AnnotationList, LoadFromStringsKeepsOneAnnotationPerLine) {
    TAnnotationList list;
    const std::vector<std::string> lines = {"00>a[Arial#10 0 0] 1 2 3 4 5 6 7 8 9", "06 1 2 3",
                                            "16 10 20 30 40 50 60 70 80 90"};
    // The short second line makes the load return false, but it still gives an item with its kind,
    // so later lines keep their index.
    EXPECT_FALSE(list.LoadFromStrings(lines));
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Item(0)->Text, "a");
    EXPECT_EQ(list.Item(1)->Kind, akRectangle);
    ExpectSameAnnotation(*list.Item(2), TAnnotation());
    EXPECT_FALSE(list.Modified);

    std::vector<std::string> saved;
    // A second load replaces the three items, otherwise more than two lines would be saved.
    EXPECT_TRUE(list.LoadFromStrings({lines[0], lines[2]}));
    list.SaveToStrings(saved);
    EXPECT_EQ(saved, (std::vector<std::string>{lines[0], lines[2]}));
}

TEST(AnnotationList, ModifiedFlag) {
    TAnnotationList list;
    list.Clear();
    EXPECT_FALSE(list.Modified);
    FillThree(list);
    list.Offset(5, 5);
    list.FlipHorizontal(300);
    list.Scale(2, 2);
    EXPECT_FALSE(list.Modified);
    list.DeleteSelected();
    EXPECT_FALSE(list.Modified); // nothing selected, nothing removed
    list.DeleteLast();
    EXPECT_TRUE(list.Modified);
    list.Modified = false;
    list.Clear();
    EXPECT_TRUE(list.Modified);
}

TEST(AnnotationList, CursorWalk) {
    TAnnotationList list;
    FillThree(list);
    std::string seen;
    // First puts the cursor before the first item, so the loop calls Next before it reads Current.
    list.First();
    EXPECT_EQ(list.Current(), nullptr);
    while (list.Next()) seen += list.Current()->Text;
    EXPECT_EQ(seen, "012");
    EXPECT_EQ(list.Current(), nullptr);
    EXPECT_FALSE(list.Next());
}

TEST(AnnotationList, SelectNextAndPreviousWrap) {
    TAnnotationList list;
    list.SelectNext();
    list.SelectPrevious();
    list.SelectLast();
    EXPECT_EQ(list.Selected(), nullptr);

    FillThree(list);
    // With nothing selected, both directions start at the last item; with a selection they step
    // and wrap at the ends.
    list.SelectNext();
    EXPECT_EQ(list.SelectedIndex(), 2);
    list.Unselect();
    list.SelectPrevious();
    EXPECT_EQ(list.SelectedIndex(), 2);
    list.SelectNext();
    EXPECT_EQ(list.SelectedIndex(), 0);
    list.SelectPrevious();
    EXPECT_EQ(list.SelectedIndex(), 2);
    list.SelectPrevious();
    EXPECT_EQ(list.SelectedIndex(), 1);
    EXPECT_EQ(list.Remembered(), list.Item(2)); // from the first SelectLast; walking does not remember
    list.Reselect();
    EXPECT_EQ(list.SelectedIndex(), 2);
    EXPECT_EQ(list.Remembered(), list.Item(2));
}

TEST(AnnotationList, SelectAtNearestCentreAndCornerGrab) {
    TAnnotationList list;
    TAnnotation* big = AddAt(list, {0, 0, 100, 100});
    TAnnotation* small = AddAt(list, {80, 80, 110, 110}); // centre (95, 95)
    // The point is 2 and 3 pixels from small's centre, about 3.6 in a straight line, but far from
    // big's centre (50, 50).
    list.SelectAt(97, 98);
    EXPECT_EQ(list.Selected(), small);
    EXPECT_EQ(list.Remembered(), small);

    list.Select(big);
    list.SelectAt(97, 98); // within 8 of big's corner (100, 100): counts as 3 away
    EXPECT_EQ(list.Selected(), big);
    EXPECT_FALSE(small->Selected);

    TAnnotation* tiny = AddAt(list, {94, 94, 98, 98}); // centre (96, 96), closer than 3
    list.SelectAt(97, 98);
    EXPECT_EQ(list.Selected(), tiny);
    EXPECT_FALSE(big->Selected);

    list.SelectAt(500, 500);
    EXPECT_EQ(list.Selected(), nullptr);
    EXPECT_EQ(list.Remembered(), tiny); // a miss keeps the remembered one
}

TEST(AnnotationList, RemovalForgetsRemembered) {
    TAnnotationList list;
    FillThree(list);
    list.Select(list.Item(1));
    list.DeleteSelected();
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Remembered(), nullptr);
    EXPECT_TRUE(list.Modified);
    // With nothing remembered, Reselect falls back to the last item. A removed annotation must be
    // forgotten, or the remembered pointer would dangle.
    list.Reselect();
    EXPECT_EQ(list.Selected(), list.Last());
    list.DeleteLast();
    EXPECT_EQ(list.Remembered(), nullptr);
}

TEST(AnnotationList, AvoidOverlapMovesPastEachNearTwin) {
    TAnnotationList list;
    AddAt(list, {10, 10, 50, 50});
    AddAt(list, {16, 4, 56, 44});
    list.Modified = false;
    auto pasted = std::make_unique<TAnnotation>();
    pasted->Rect = {11, 10, 50, 50};
    list.AvoidOverlap(*pasted);
    // Each near twin pushes the rectangle by (+6, -6): {11, 10, 50, 50} becomes {17, 4, 56, 44},
    // which is within 1 of the second item, so it moves again.
    EXPECT_EQ(pasted->Rect, (TAnnotRect{23, -2, 62, 38}));
    EXPECT_TRUE(list.Modified);
}

TEST(AnnotationList, CropDeletesOnlyWhatLiesOutside) {
    TAnnotationList list;
    AddAt(list, {10, 10, 20, 20}, "out");
    AddAt(list, {90, 90, 140, 140}, "straddles");
    AddAt(list, {120, 120, 130, 130}, "in");
    list.Modified = false;
    list.Crop(100, 100, -100, -100);
    ASSERT_EQ(list.Count(), 2);
    // The offset is added before the test against 100 x 100: 90 - 100 = -10 and 140 - 100 = 40.
    // The first item ends at -80 and goes.
    EXPECT_EQ(list.Item(0)->Rect, (TAnnotRect{-10, -10, 40, 40}));
    EXPECT_EQ(list.Item(1)->Text, "in");
    EXPECT_TRUE(list.Modified);
}

TEST(AnnotationList, ScaleAndFlip) {
    TAnnotationList list;
    AddAt(list, {100, 100, 200, 150});
    list.Scale(0.5, 0.5);
    EXPECT_EQ(list.Item(0)->Rect, (TAnnotRect{50, 50, 100, 75}));
    EXPECT_EQ(list.Item(0)->FontSize, 5);
    list.FlipHorizontal(200);
    list.FlipVertical(100);
    // Flipping maps x to 199 - x and y to 99 - y. The corners are not sorted again, so X1 = 149
    // stays above X2 = 99.
    EXPECT_EQ(list.Item(0)->Rect, (TAnnotRect{149, 49, 99, 24}));
}

TEST(AnnotationList, OrderChanges) {
    TAnnotationList list;
    FillThree(list);
    list.BringToFront(list.Item(0));
    // Item(1) is looked up after the first move has made the order 1, 2, 0, so it is "2" that goes
    // to the start.
    list.SendToBack(list.Item(1));
    std::string order;
    for (int i = 0; i < list.Count(); ++i) order += list.Item(i)->Text;
    EXPECT_EQ(order, "210");
    EXPECT_TRUE(list.Modified);
}

TEST(AnnotationList, CopyAndMerge) {
    TAnnotationList source, target;
    AddAt(source, {1, 2, 3, 4}, "same place");
    AddAt(source, {5, 6, 7, 8}, "new");
    source.Item(0)->Selected = true;
    TAnnotation* old = AddAt(target, {1, 2, 3, 4}, "old");
    target.Modified = false;
    source.MergeInto(target);
    ASSERT_EQ(target.Count(), 2);
    // An item with the same rectangle is overwritten in place: the pointer survives and the text
    // changes, but the source's selection is not taken over.
    EXPECT_EQ(target.Item(0), old);
    EXPECT_EQ(old->Text, "same place");
    EXPECT_FALSE(old->Selected);
    EXPECT_EQ(target.Item(1)->Text, "new");
    EXPECT_TRUE(target.Modified);

    source.CopyTo(target);
    ASSERT_EQ(target.Count(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_NE(target.Item(i), source.Item(i));
        // CopyTo replaces the old content with separate objects and, unlike the merge, carries the
        // selection flag along.
        ExpectSameAnnotation(*target.Item(i), *source.Item(i));
    }
}
