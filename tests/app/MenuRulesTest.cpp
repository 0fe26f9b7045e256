// The binding of every menu item and the rules that enable and check them.
#include "app/mainwindow/uMenuBindings.h"
#include "app/mainwindow/uMenuRules.h"
#include "app/mainwindow/uMenuTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace {

// False both for an item that the rules switch off and for one they do not mention. A test that
// must tell these apart looks at states.count() instead.
bool Enabled(const std::map<std::string, TItemState>& states, const std::string& name) {
    const auto found = states.find(name);
    return found != states.end() && found->second.Enabled.value_or(false);
}

// An empty result means that the item is absent or that its check mark was left unset. Comparing
// it with true or false fails in both cases, so a missing rule does not pass as "not checked".
std::optional<bool> Checked(const std::map<std::string, TItemState>& states, const std::string& name) {
    const auto found = states.find(name);
    return found == states.end() ? std::nullopt : found->second.Checked;
}

// The base state of the rule tests: one active image with every other field at its default. Each
// test switches on only the fields it is about.
TMenuState GreyImage() {
    TMenuState state;
    state.AnyImage = true;
    state.DocumentActive = true;
    state.ImageCount = 1;
    return state;
}

} // namespace

TEST(MenuBindings, EveryItemHasOneBindingAndEveryBindingAnItem) {
    // Separators carry the caption "-" and have nothing to run, so they are left out of the
    // comparison.
    std::set<std::string> items;
    for (const TMenuEntry& entry : MenuEntries())
        if (std::strcmp(entry.caption, "-") != 0) items.insert(entry.name);
    std::set<std::string> bound;
    for (const TMenuBinding& binding : MenuBindings()) {
        // Together with the loop below this checks both directions: a binding must name a real
        // item, and an item must have a binding. insert() returns false in its second member when
        // the name is already there, which catches an item bound twice.
        EXPECT_TRUE(items.count(binding.item)) << binding.item;
        EXPECT_TRUE(bound.insert(binding.item).second) << "bound twice: " << binding.item;
    }
    for (const std::string& item : items)
        if (item != "Reopen1") {
            // Reopen1 is the one item allowed to have no binding. A new menu entry without one
            // fails here under its own name.
            EXPECT_TRUE(bound.count(item)) << "no binding: " << item;
        }
}

TEST(MenuBindings, FamilyCodes) {
    // These items share the handler Coefficient1Click, so the code alone decides which operation
    // runs. A wrong number would start another operation without any other sign.
    const std::pair<const char*, int> operations[] = {
        {"AddConstant1", 0}, {"Multiply1", 2},        {"MedianAdaptive1", 7}, {"RepairRow1", 8},
        {"RepairColumn1", 9}, {"Deinterlace1", 13},   {"Dilation1", 21},      {"Erosion1", 22},
        {"ReduceFringes1", 23}, {"FlipHorizontal1", 31}, {"Kirsch1", 37},     {"AdaptiveDivide1", 38},
        {"AdaptiveSubtract1", 39}, {"Shift1", 47},    {"ClampMaximum1", 50},  {"CenterAngle1", 56},
        {"FillOutside1", 60},
    };
    for (const auto& [item, code] : operations) {
        const TMenuBinding* binding = FindMenuBinding(item);
        // Stops the test on a missing binding, since the next lines read through the pointer.
        ASSERT_NE(binding, nullptr) << item;
        // Compares the text of the names; comparing the two char pointers would depend on where
        // the strings are stored.
        EXPECT_STREQ(binding->handler, "Coefficient1Click") << item;
        EXPECT_EQ(binding->code, code) << item;
    }
    // The two-image items, which share Divide1Click in the same way. The numbers have a gap, with
    // 8 following 6, so they must not be derived from the position in the list.
    const std::pair<const char*, int> arithmetic[] = {
        {"AddImage1", 0}, {"Subtract1", 1}, {"MultiplyImage1", 2}, {"Divide1", 3}, {"Min1", 4},
        {"Max1", 5}, {"Distance1", 6}, {"NormalizeBackground1", 8}, {"Defectmap1", 9},
    };
    for (const auto& [item, code] : arithmetic) {
        const TMenuBinding* binding = FindMenuBinding(item);
        ASSERT_NE(binding, nullptr) << item;
        EXPECT_STREQ(binding->handler, "Divide1Click") << item;
        EXPECT_EQ(binding->code, code) << item;
    }
    // The high-pass button is the high-pass item, not the low-pass one.
    EXPECT_EQ(FindMenuBinding("Highpass1")->code, 1);
    EXPECT_EQ(FindMenuBinding("Lowpass1")->code, 0);
    // Goes from the item through its code to the zoom level, so an error in either the table or
    // the conversion shows. The two lines with plain tags test the conversion alone: 12 gives 7
    // and -9 gives -5.
    EXPECT_EQ(ZoomLevelOfTag(FindMenuBinding("N16001")->code), 7);
    EXPECT_EQ(ZoomLevelOfTag(FindMenuBinding("N121")->code), -5);
    EXPECT_EQ(ZoomLevelOfTag(12), 7);
    EXPECT_EQ(ZoomLevelOfTag(-9), -5);
    // The item has no handler of its own name but shares that of the flip in both directions.
    EXPECT_EQ(std::string(FindMenuBinding("Rotate1801")->handler), "FlipBoth1Click");
    EXPECT_EQ(FindMenuBinding("Bluechannel1")->code, 3);
}

TEST(MenuRules, WithoutAnImageTheImageMenusAreOffButTheMacrosStayOn) {
    const auto states = MenuItemStates(TMenuState{});
    for (const TMenuEntry& entry : MenuEntries()) {
        // Only real entries of the image menus are compared; separators and the other menus are
        // skipped.
        if (std::strcmp(entry.caption, "-") == 0 || !IsImageMenu(entry.menu)) continue;
        const std::string name = entry.name;
        // rfind with start position 0 can match only at the beginning, so this accepts names that
        // start with "Toolbar" and not those that merely contain it.
        const bool alwaysOn = name == "DefineMacro1" || name == "ApMacro1" || name == "NightView1" ||
                              name.rfind("Toolbar", 0) == 0;
        // Checks both ways: the listed exceptions must be on, and every other entry must be off or
        // without a rule.
        EXPECT_EQ(Enabled(states, name), alwaysOn) << name;
    }
    for (const char* name : {"Save16bit1", "SaveView1", "FileClose1", "Closeall1", "Findstars1", "Print1"})
        EXPECT_FALSE(Enabled(states, name)) << name;
    // Items the rules leave alone keep their own state.
    for (const char* name : {"New1", "Open1", "Exit1", "Starchartshow1", "About1"}) EXPECT_FALSE(states.count(name)) << name;
}

TEST(MenuRules, ColourGreyAndDataKindChecks) {
    TMenuState grey = GreyImage();
    grey.Zoom = -1; // 50 % in the image window's zoom table
    auto states = MenuItemStates(grey);
    // Items that need colour are off for a grey image, while demosaicing, which makes colour out
    // of grey, is on.
    EXPECT_FALSE(Enabled(states, "Balancecolor1"));
    EXPECT_FALSE(Enabled(states, "Luminance1"));
    EXPECT_TRUE(Enabled(states, "DemosaicRGB1"));
    // Exactly the item of the current zoom is checked: N501 for -1, and N1001 explicitly not.
    EXPECT_EQ(Checked(states, "N501"), true);
    EXPECT_EQ(Checked(states, "N1001"), false);
    EXPECT_EQ(Checked(states, "Integer1"), true);
    EXPECT_EQ(Checked(states, "Graytones1"), true);
    EXPECT_EQ(Checked(states, "Color2"), false);
    EXPECT_TRUE(Enabled(states, "Save16bit1"));

    TMenuState colour = GreyImage();
    colour.Colour = true;
    // Set together with Colour, so this one state covers the checks for data kind and for colour.
    colour.FloatData = true;
    states = MenuItemStates(colour);
    for (const char* name : {"Balancecolor1", "WhiteBalance1", "SeparateCMY1", "Redchannel1", "LRGB1", "Saturation1"})
        EXPECT_TRUE(Enabled(states, name)) << name;
    // The reverse of the grey case: an image that has colour already cannot be demosaiced.
    EXPECT_FALSE(Enabled(states, "DemosaicCMY1"));
    EXPECT_EQ(Checked(states, "Floatingpoint1"), true);
    EXPECT_EQ(Checked(states, "Color2"), true);

    // Another active child (a text editor): the document rules do not run.
    TMenuState other = colour;
    other.DocumentActive = false;
    states = MenuItemStates(other);
    // The check mark is unset, not false, although Colour is still true in this state: the rule
    // that would set it did not run.
    EXPECT_FALSE(Checked(states, "Color2").has_value());
    // With the document rules skipped, nothing switches this item off for colour, so it is on
    // again.
    EXPECT_TRUE(Enabled(states, "DemosaicCMY1"));
}

TEST(MenuRules, MaskAnnotationAndPasteItems) {
    TMenuState state = GreyImage();
    auto states = MenuItemStates(state);
    for (const char* name : {"MaskSave1", "MaskInvert1", "MaskDelete1", "MaskToImage1", "MaskUndo1", "MaskPaste1",
                             "MaskFromImage1", "AnnCopyTo1", "AnnDeleteAll1", "PasteAsNew1", "Emptyclipboard1"})
        EXPECT_FALSE(Enabled(states, name)) << name;
    EXPECT_TRUE(Enabled(states, "MaskCreate1"));

    // Mask, second image, annotations and mask clipboard are set at once. The test shows that the
    // items come on with all of them, not which field each item depends on.
    state.ActiveMask = true;
    state.ImageCount = 2;
    state.HasAnnotations = true;
    state.MaskClipboardFilled = true;
    states = MenuItemStates(state);
    for (const char* name : {"MaskSave1", "MaskSmooth1", "MaskCopy1", "MaskUndo1", "MaskPaste1", "MaskFromImage1",
                             "AnnCopyTo1", "AnnDeleteAll1", "Emptyclipboard1"})
        EXPECT_TRUE(Enabled(states, name)) << name;
    // A filled mask clipboard is not a picture to paste; PasteAvailable has not been set here.
    EXPECT_FALSE(Enabled(states, "PasteIntoSelection1"));

    state.ActiveMask = false;
    // The mask is gone but its backup belongs to this image, so undo must stay available to bring
    // it back.
    state.MaskBackupOfThis = true;
    state.IsMaskImage = true;
    states = MenuItemStates(state);
    EXPECT_TRUE(Enabled(states, "MaskUndo1"));
    // Two images are still open, so it is IsMaskImage that switches the item off.
    EXPECT_FALSE(Enabled(states, "MaskFromImage1"));

    // Paste as new needs no image, only a clipboard; mask paste needs the mask menu.
    TMenuState empty;
    // AnyImage stays at its default here. The image clipboard and the mask clipboard are both
    // filled, so MaskPaste1 is off for want of an image and not for want of something to paste.
    empty.PasteAvailable = true;
    empty.MaskClipboardFilled = true;
    states = MenuItemStates(empty);
    for (const char* name : {"PasteSubmenu1", "PasteAsNew1", "PasteIntoImage1", "Emptyclipboard1"})
        EXPECT_TRUE(Enabled(states, name)) << name;
    EXPECT_FALSE(Enabled(states, "MaskPaste1"));
}
