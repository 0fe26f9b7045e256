// A settings text is written once it changed and then stayed as it was for one look.
#include "views/controls/SettingsWriter.h"

#include "tests/views/controls/ControlsTestApp.h"

#include <QObject>

#include <gtest/gtest.h>

#include <vector>

TEST(SettingsWriter, WritesAChangeOnceItHasSettled) {
    EnsureTestApplication();
    QObject owner;
    std::string value = "loaded";
    std::vector<std::string> writes;
    TSettingsWriter writer(&owner, [&] { return value; }, [&](const std::string& text) { writes.push_back(text); });
    EXPECT_FALSE(writer.Look()); // what was loaded is not written back
    value = "typed";
    EXPECT_FALSE(writer.Look());
    value = "typed more";
    EXPECT_FALSE(writer.Look());
    EXPECT_TRUE(writer.Look());
    EXPECT_FALSE(writer.Look());
    // Changed and changed back before it settled: nothing to write.
    value = "other";
    EXPECT_FALSE(writer.Look());
    value = "typed more";
    EXPECT_FALSE(writer.Look());
    EXPECT_FALSE(writer.Look());
    EXPECT_EQ(writes, std::vector<std::string>{"typed more"});
    EXPECT_EQ(TSettingsWriter::Joined({"a", "b"}), "a\nb\n");
}
