// Automation objects by program id, and the speech voice without a speech engine.
#include "views/platform/Automation.h"
#include "views/platform/SpeechVoice.h"
#include "tests/views/controls/TestApplication.h"

#include <QTextToSpeech>

#include <gtest/gtest.h>

#include <limits>

namespace {

struct TNamedObject : TAutomationObject {
    std::string id;
    explicit TNamedObject(std::string programId) : id(std::move(programId)) {}
    TAutomationResult Get(const std::string&) override { return TAutomationResult::Success(id); }
    TAutomationResult Put(const std::string&, const TAutomationValue&) override { return TAutomationResult::Success(); }
    TAutomationResult Call(const std::string&, const std::vector<TAutomationValue>&) override {
        return TAutomationResult::Failure("not implemented");
    }
};

TAutomationFactory Named() {
    return [](const std::string& id) { return std::make_unique<TNamedObject>(id); };
}

std::string IdOf(const std::unique_ptr<TAutomationObject>& object) {
    return object == nullptr ? "none" : std::get<std::string>(object->Get("Name").Value);
}

TEST(Automation, ObjectsByProgramIdInAnyCaseOrByPrefix) {
    EXPECT_FALSE(static_cast<bool>(RegisterAutomationClass("Test.Focuser", Named())));
    EXPECT_FALSE(static_cast<bool>(RegisterAutomationClass("alpaca:", Named())));
    EXPECT_EQ(IdOf(CreateAutomationObject("test.FOCUSER")), "test.FOCUSER");
    EXPECT_EQ(IdOf(CreateAutomationObject("alpaca:localhost:11111/telescope/0")), "alpaca:localhost:11111/telescope/0");
    EXPECT_EQ(IdOf(CreateAutomationObject("Test.Focuser2")), "none");
    EXPECT_EQ(IdOf(CreateAutomationObject("")), "none");
    EXPECT_TRUE(static_cast<bool>(RegisterAutomationClass("TEST.FOCUSER", {}))); // removed
    EXPECT_TRUE(static_cast<bool>(RegisterAutomationClass("alpaca:", {})));
    EXPECT_EQ(IdOf(CreateAutomationObject("Test.Focuser")), "none");
    EXPECT_EQ(IdOf(CreateAutomationObject("alpaca:localhost:11111/telescope/0")), "none");
}

TEST(Automation, AFailedCallIsAResult) {
    TNamedObject object("x");
    const TAutomationResult result = object.Call("Move", {int64_t{5}});
    EXPECT_FALSE(result.Ok);
    EXPECT_EQ(result.Error, "not implemented");
}

TEST(Automation, IntegerArguments) {
    struct Case {
        TAutomationValue value;
        bool ok;
        int64_t number;
    };
    for (const Case& c : {Case{int64_t{-7}, true, -7}, Case{2.5, true, 3}, Case{true, true, -1}, Case{false, true, 0},
                          Case{std::string("4"), false, 0}, Case{TAutomationValue{}, false, 0},
                          Case{std::numeric_limits<double>::quiet_NaN(), false, 0}}) {
        int64_t number = 0;
        EXPECT_EQ(AutomationInteger(c.value, number), c.ok) << c.value.index();
        if (c.ok) {
            EXPECT_EQ(number, c.number);
        }
    }
}

TEST(Automation, TheSpeechVoiceIsNotMadeWithoutItsEngine) {
    EnsureTestApplication();
    EXPECT_EQ(CreateSpeechVoice("no-such-speech-engine"), nullptr);
    if (!QTextToSpeech::availableEngines().isEmpty()) GTEST_SKIP() << "this machine has a speech engine";
    EXPECT_EQ(CreateAutomationObject("SAPI.SpVoice"), nullptr);
    EXPECT_EQ(CreateAutomationObject("sapi.spvoice"), nullptr);
}

} // namespace
