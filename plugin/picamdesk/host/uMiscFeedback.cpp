#include "plugin/picamdesk/host/uMiscFeedback.h"

#include "core/LibUiHooks.h"
#include "plugin/picamdesk/host/uDeskServices.h"
#include "views/platform/Automation.h"
#include "views/platform/SpeechVoice.h"

#include <memory>

namespace {

void Box(const char* caption, const std::string& text, int icon) {
    DeskServices().MessageBox(caption, text, MB_OK | icon | MB_TASKMODAL | MB_TOPMOST);
}

struct TSpeech {
    std::unique_ptr<TAutomationObject> voice;
    bool enabled = true;
};

TSpeech& Speech() {
    static TSpeech speech;
    return speech;
}

} // namespace

void PluginWarningBox(const std::string& text) { Box("Warning", text, MB_ICONWARNING); }
void PluginErrorBox(const std::string& text) { Box("Error", text, MB_ICONERROR); }
void PluginInfoBox(const std::string& text) { Box("Information", text, MB_ICONINFORMATION); }

void PlaySystemSound(bool enabled, bool question) {
    if (enabled) DeskServices().PlaySystemSound(question ? "SystemQuestion" : "SystemAsterisk");
}

bool Speak(const std::string& text, bool fast) {
    TSpeech& speech = Speech();
    if (!speech.enabled) return false;
    if (speech.voice == nullptr) speech.voice = DeskServices().CreateObject(kSpeechVoiceId);
    if (speech.voice == nullptr) {
        speech.enabled = false;
        return false;
    }
    // What the voice answers does not matter: a word lost is no error.
    speech.voice->Put("Rate", int64_t{fast ? 4 : 2});
    speech.voice->Call("WaitUntilDone", {int64_t{600}});
    speech.voice->Call("Speak", {text, int64_t{1}});
    return true;
}

void ReleaseSpeech() { Speech() = TSpeech{}; }
