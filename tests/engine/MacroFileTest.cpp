#include "engine/uMacros.h"

#include "core/LibSafeFile.h"
#include "tests/core/TempHome.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

std::string Fixture(const std::string& name) {
    return TTempHome::ReadBytes(std::string(VELMORIX_TEST_DATA) + "/macros/" + name);
}

std::array<int, kMacroSlotCount> Counts(const TMacroSlots& macros) {
    std::array<int, kMacroSlotCount> counts{};
    for (int i = 0; i < kMacroSlotCount; ++i) counts[i] = macros.Slots[i].Count();
    return counts;
}

bool Read(TMacroSlots& macros, const std::string& bytes) {
    std::istringstream stream(bytes);
    return ReadMacros(macros, stream);
}

} // namespace

TEST(MacroFile, ScriptFileReadsWholeAndWritesBackByteForByte) {
    const std::string bytes = Fixture("macros.ini");
    TMacroSlots macros;
    ASSERT_TRUE(Read(macros, bytes));
    EXPECT_EQ(Counts(macros), (std::array<int, 4>{1, 100, 0, 3}));
    const TFilterManager& shift = *macros.Slots[0].Objects(0);
    EXPECT_EQ(macros.Slots[0].Strings(0), "Shift");
    EXPECT_EQ(shift.Code, 47);
    EXPECT_EQ(shift.Params[0], 3.5);
    EXPECT_EQ(shift.Params[1], -2.0);
    EXPECT_EQ(shift.Params[2], ParamNotGiven);
    EXPECT_EQ(macros.Slots[1].Objects(99)->Code, 99 % 13);
    EXPECT_EQ(macros.Slots[1].Objects(99)->Params[0], 99);
    EXPECT_EQ(macros.Slots[3].Objects(1)->Text, "a*2+\u00e9");
    EXPECT_EQ(macros.Slots[3].Objects(2)->AskAtRun, 1);
    EXPECT_EQ(macros.Slots[3].Objects(2)->Text, "/tmp/dark.fit");

    std::ostringstream written;
    WriteMacros(macros, written);
    EXPECT_EQ(written.str(), bytes);
}

TEST(MacroFile, CountOutsideTheLimitEmptiesItsSlotAndReadsOn) {
    TMacroSlots macros;
    ASSERT_TRUE(Read(macros, Fixture("count150.ini")));
    EXPECT_EQ(Counts(macros), (std::array<int, 4>{1, 0, 2, 1}));
    EXPECT_EQ(macros.Slots[2].Objects(0)->Code, 73);
    EXPECT_EQ(macros.Slots[3].Objects(0)->Code, 47);

    const struct {
        int32_t count;
        int records;
    } cases[] = {{0, 0}, {-1, 0}, {101, 0}, {100, 100}};
    for (const auto& c : cases) {
        std::ostringstream bytes;
        TMacroSlots one;
        for (int i = 0; i < std::max(c.count, 0); ++i) one.Slots[0].Add("", std::make_unique<TFilterManager>());
        WriteMacros(one, bytes);
        std::string data = bytes.str();
        for (int b = 0; b < 4; ++b) data[b] = static_cast<char>(static_cast<uint32_t>(c.count) >> (8 * b) & 0xFF);
        TMacroSlots read;
        Read(read, data);
        EXPECT_EQ(read.Slots[0].Count(), c.records) << c.count;
    }
}

TEST(MacroFile, ShortFileKeepsWhatWasReadAndEmptiesTheRest) {
    const std::string bytes = Fixture("macros.ini");
    TMacroSlots macros;
    macros.Slots[3].Add("Shift", std::make_unique<TFilterManager>());
    // Slot 1, the count of slot 2, fifty records of 84 bytes and part of the next.
    EXPECT_FALSE(Read(macros, bytes.substr(0, 4 + 84 + 4 + 50 * 84 + 10)));
    EXPECT_EQ(Counts(macros), (std::array<int, 4>{1, 50, 0, 0}));
}

TEST(MacroFile, MissingFileEmptiesTheSlotsAndIsWrittenAtTheNextSave) {
    TTempHome home;
    const std::string path = home.root + kMacroFileName;
    TMacroSlots macros;
    macros.Slots[1].Add("Shift", std::make_unique<TFilterManager>());
    LoadMacros(macros, path);
    EXPECT_EQ(Counts(macros), (std::array<int, 4>{}));
    EXPECT_TRUE(macros.MacrosModified);
    {
        TScopedWriteFailure full;
        EXPECT_FALSE(SaveMacros(macros, path));
    }
    EXPECT_TRUE(macros.MacrosModified);
    EXPECT_FALSE(std::filesystem::exists(path));
    ASSERT_TRUE(SaveMacros(macros, path));
    EXPECT_FALSE(macros.MacrosModified);
    EXPECT_EQ(TTempHome::ReadBytes(path), std::string(16, '\0'));
}

TEST(MacroFile, SavedSlotsLoadBackAndAnUnchangedSaveWritesNothing) {
    TTempHome home;
    const std::string path = home.root + kMacroFileName;
    TMacroSlots macros;
    ASSERT_TRUE(Read(macros, Fixture("macros.ini")));
    macros.MacrosModified = true;
    ASSERT_TRUE(SaveMacros(macros, path));
    EXPECT_EQ(TTempHome::ReadBytes(path), Fixture("macros.ini"));

    TMacroSlots loaded;
    loaded.MacrosModified = true;
    LoadMacros(loaded, path);
    EXPECT_FALSE(loaded.MacrosModified);
    EXPECT_EQ(Counts(loaded), (std::array<int, 4>{1, 100, 0, 3}));
    std::filesystem::remove(path);
    EXPECT_TRUE(SaveMacros(loaded, path));
    EXPECT_FALSE(std::filesystem::exists(path));
}
