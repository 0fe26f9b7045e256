/*
 * Exercises the store that keeps the state of form controls as text lines, each an encoded key, a
 * % and the value. The tests follow a value from key encoding through SetValue and the file back
 * to FormValues. Those that use files work in a temporary home, so the user's own state is not
 * touched.
 */
#include "core/LibAutosave.h"

#include "tests/core/TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>

TEST(Autosave, KeysEncodeAndDecode) {
    const std::string key = TAutosaver::EncodeControlKey("fFilter", "Edit_1");
    EXPECT_NE(key, "FFILTER?EDIT_1");
    // The first % on a line ends the key, so a key must not contain one.
    EXPECT_EQ(key.find('%'), std::string::npos);
    std::string form, control;
    ASSERT_TRUE(TAutosaver::DecodeControlKey(key, form, control));
    EXPECT_EQ(form, "FFILTER");
    EXPECT_EQ(control, "EDIT_1");

    // In turn: no form name, no control name, no separator, and a % inside the key.
    for (const char* plain : {"?EDIT1", "FORM?", "FORMEDIT", "FORM?ED%T"}) {
        std::string encoded = plain;
        // Shift a plain text as the encoder would, whatever it holds.
        static const int shift[8] = {3, 1, 4, 1, 5, 9, 2, 6};
        // The first character takes shift[1], and the table repeats after 8 characters. "FORM?" is
        // shifted by 1, 4, 1, 5, 9 and becomes "GSSRH".
        for (size_t i = 0; i < encoded.size(); ++i) encoded[i] = static_cast<char>(encoded[i] + shift[(i + 1) % 8]);
        EXPECT_FALSE(TAutosaver::DecodeControlKey(encoded, form, control)) << plain;
    }
    EXPECT_FALSE(TAutosaver::DecodeControlKey("FFILTER?EDIT1", form, control)); // not encoded
    EXPECT_THROW(TAutosaver::EncodeControlKey("fFilter", "Edit-1"), EEncodeIden);
    EXPECT_THROW(TAutosaver::EncodeControlKey("f\xC3\x84", "Edit1"), EEncodeIden);
}

TEST(Autosave, EachControlKeepsOneLine) {
    TAutosaver store;
    const std::string edit1 = TAutosaver::EncodeControlKey("FORM", "EDIT1");
    // The shift depends only on the position, so edit1 is a prefix of edit10. Replacing a value
    // must compare the whole key, or one control would overwrite the other.
    const std::string edit10 = TAutosaver::EncodeControlKey("FORM", "EDIT10");
    store.SetValue(edit1, "a");
    store.SetValue(edit10, "b");
    store.SetValue(edit1, "50% of c");
    store.SetValue("", "ignored");
    EXPECT_EQ(store.Lines(), (TStringLines{edit1 + "%50% of c", edit10 + "%b"}));

    store.SetValue(TAutosaver::EncodeControlKey("OTHER", "EDIT1"), "z");
    // The form name is found whatever its case, and the line of OTHER stays out.
    const auto values = store.FormValues("form");
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0], (std::pair<std::string, std::string>{"EDIT1", "50% of c"}));
    EXPECT_EQ(values[1], (std::pair<std::string, std::string>{"EDIT10", "b"}));
}

TEST(Autosave, AMultiLineValueStaysOnItsLine) {
    TTempHome t;
    TAutosaver store;
    // Holds real line breaks as well as a backslash followed by n, so the stored form must keep
    // the two apart.
    const std::string text = "C:\\new\r\nsecond \\n line\n";
    store.SetValue(TAutosaver::EncodeControlKey("FORM", "MEMO1"), text);
    ASSERT_TRUE(store.SaveToFile("Velmorix", kFormStateFileName));
    TAutosaver next;
    ASSERT_TRUE(next.LoadFromFile("Velmorix", kFormStateFileName));
    ASSERT_EQ(next.Lines().size(), 1u);
    ASSERT_EQ(next.FormValues("FORM").size(), 1u);
    EXPECT_EQ(next.FormValues("FORM")[0].second, text);
}

TEST(Autosave, TheFileIsWrittenOnlyWhenItChanged) {
    TTempHome t;
    TAutosaver store;
    EXPECT_FALSE(store.LoadFromFile("Velmorix", kFormStateFileName));
    store.SetValue(TAutosaver::EncodeControlKey("FORM", "CHECK1"), "1");
    ASSERT_TRUE(store.SaveToFile("Velmorix", kFormStateFileName));
    const std::string path = t.DataFolder() + "VelmorixUI.ini";
    EXPECT_EQ(TAutosaver::FilePath("Velmorix", kFormStateFileName), path);
    // With the file time set back, even a rewrite with equal content would show in the comparison
    // below.
    const auto aged = TTempHome::AgeFile(path);
    ASSERT_TRUE(store.SaveToFile("Velmorix", kFormStateFileName));
    EXPECT_EQ(std::filesystem::last_write_time(path), aged);

    TAutosaver next;
    ASSERT_TRUE(next.LoadFromFile("Velmorix", kFormStateFileName));
    EXPECT_EQ(next.Lines(), store.Lines());
}

TEST(Autosave, ABrokenFileRestoresNothingAndNeverFails) {
    TTempHome t;
    const std::string good = TAutosaver::EncodeControlKey("FORM", "EDIT1") + "%kept";
    // The good line comes last, so it is found only if reading goes on past the broken ones.
    TTempHome::WriteLines(t.DataFolder() + "VelmorixUI.ini", {"", "%%%%%%", "no separator here", "\x01\x02\x03\x04%5x",
                                                             std::string(3, '\xFF') + "?%abc", good});
    TAutosaver store;
    ASSERT_TRUE(store.LoadFromFile("Velmorix", kFormStateFileName));
    const auto values = store.FormValues("FORM");
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].second, "kept");
}
