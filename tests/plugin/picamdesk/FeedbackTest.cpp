// The plug-in's boxes, sounds and speech, through a service object that notes them.
#include "core/LibUiHooks.h"
#include "plugin/picamdesk/host/uMiscFeedback.h"
#include "tests/plugin/picamdesk/RecordingServices.h"

#include <gtest/gtest.h>

namespace {

struct FeedbackTest : ::testing::Test {
    TRecordingServices services;
    FeedbackTest() {
        SetDeskServices(&services);
        ReleaseSpeech();
    }
    ~FeedbackTest() override {
        ReleaseSpeech();
        SetDeskServices(nullptr);
    }
};

TEST_F(FeedbackTest, BoxesAreTaskModalAndTopmostWithTheirCaptionAndIcon) {
    PluginWarningBox("Camera not connected");
    PluginErrorBox("Port in use");
    PluginInfoBox("Done");
    const int common = MB_OK | MB_TASKMODAL | MB_TOPMOST;
    EXPECT_EQ(services.journal, (std::vector<std::string>{
                                    "box Warning: Camera not connected " + std::to_string(common | MB_ICONWARNING),
                                    "box Error: Port in use " + std::to_string(common | MB_ICONERROR),
                                    "box Information: Done " + std::to_string(common | MB_ICONINFORMATION)}));
}

TEST_F(FeedbackTest, SystemSoundOnlyWhenEnabled) {
    PlaySystemSound(false, true);
    PlaySystemSound(true, true);
    PlaySystemSound(true, false);
    EXPECT_EQ(services.journal, (std::vector<std::string>{"sound SystemQuestion", "sound SystemAsterisk"}));
}

TEST_F(FeedbackTest, SpeakMakesTheVoiceOnceAndSpeaksWithoutWaiting) {
    std::vector<std::string> voice;
    services.objects = [&voice](const std::string&) { return std::make_unique<TRecordingObject>(voice); };
    EXPECT_TRUE(Speak("Exposure done", true));
    EXPECT_TRUE(Speak("Guiding", false));
    EXPECT_EQ(services.journal, std::vector<std::string>{"create SAPI.SpVoice"});
    EXPECT_EQ(voice, (std::vector<std::string>{"put Rate 4", "call WaitUntilDone 600", "call Speak 'Exposure done' 1",
                                              "put Rate 2", "call WaitUntilDone 600", "call Speak 'Guiding' 1"}));
}

// A voice whose every call fails: what it answers does not matter.
struct TFailingVoice : TAutomationObject {
    TAutomationResult Get(const std::string&) override { return TAutomationResult::Failure("no"); }
    TAutomationResult Put(const std::string&, const TAutomationValue&) override { return TAutomationResult::Failure("no"); }
    TAutomationResult Call(const std::string&, const std::vector<TAutomationValue>&) override {
        return TAutomationResult::Failure("no");
    }
};

TEST_F(FeedbackTest, FailedCallsOfTheVoiceStillAnswerTrue) {
    services.objects = [](const std::string&) { return std::make_unique<TFailingVoice>(); };
    EXPECT_TRUE(Speak("one", false));
}

TEST_F(FeedbackTest, WithoutAVoiceSpeechIsOffUntilTheNextStart) {
    EXPECT_FALSE(Speak("one", false));
    std::vector<std::string> voice;
    services.objects = [&voice](const std::string&) { return std::make_unique<TRecordingObject>(voice); };
    EXPECT_FALSE(Speak("two", false));
    EXPECT_EQ(services.journal, std::vector<std::string>{"create SAPI.SpVoice"}); // asked once only
    ReleaseSpeech();
    EXPECT_TRUE(Speak("three", false));
}

} // namespace
