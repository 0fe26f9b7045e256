/*
 * Offers Qt's text-to-speech engine as an automation object whose members are found by name in any
 * case. Get and Put convert between whole numbers and the engine's fractions, while Call speaks or
 * waits. Waiting handles the program's events, so other code can run before a Speak without the
 * asynchronous flag returns.
 */
#include "views/platform/SpeechVoice.h"

#include "core/LibStrings.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTextToSpeech>

#include <algorithm>

namespace {

enum : int64_t { kSpeakAsync = 1, kPurgeBeforeSpeak = 2 };

class TSpeechVoice final : public TAutomationObject {
public:
    explicit TSpeechVoice(std::unique_ptr<QTextToSpeech> speech) : speech_(std::move(speech)) {}

    TAutomationResult Get(const std::string& member) override {
        const std::string name = UpperCaseAscii(member);
        // The engine's -1.0 to 1.0 is told as -10 to 10: 0.25 gives 2.5, rounded to 3.
        if (name == "RATE") return TAutomationResult::Success(static_cast<int64_t>(std::lround(speech_->rate() * 10)));
        if (name == "VOLUME") return TAutomationResult::Success(static_cast<int64_t>(std::lround(speech_->volume() * 100)));
        return Unknown(member);
    }

    TAutomationResult Put(const std::string& member, const TAutomationValue& value) override {
        const std::string name = UpperCaseAscii(member);
        int64_t number = 0;
        if (name != "RATE" && name != "VOLUME") return Unknown(member);
        if (!AutomationInteger(value, number)) return TAutomationResult::Failure("Type mismatch");
        // Numbers out of range are brought to the nearest limit: a rate of 25 becomes 10 and is
        // set as 1.0.
        if (name == "RATE") speech_->setRate(static_cast<double>(std::clamp<int64_t>(number, -10, 10)) / 10);
        else speech_->setVolume(static_cast<double>(std::clamp<int64_t>(number, 0, 100)) / 100);
        return TAutomationResult::Success();
    }

    TAutomationResult Call(const std::string& member, const std::vector<TAutomationValue>& arguments) override {
        const std::string name = UpperCaseAscii(member);
        int64_t number = 0;
        if (name == "WAITUNTILDONE") {
            if (arguments.size() != 1 || !AutomationInteger(arguments[0], number))
                return TAutomationResult::Failure("Type mismatch");
            // A negative time counts as 0, which reports the state without waiting.
            return TAutomationResult::Success(WaitUntilDone(QDeadlineTimer(std::max<int64_t>(number, 0))));
        }
        if (name == "SPEAK") {
            const std::string* text = arguments.empty() ? nullptr : std::get_if<std::string>(&arguments[0]);
            // Without flags the number stays 0: speak and wait to the end.
            if (text == nullptr || arguments.size() > 2 || (arguments.size() == 2 && !AutomationInteger(arguments[1], number)))
                return TAutomationResult::Failure("Type mismatch");
            // The flags combine: 3 stops the current speech and returns at once.
            if ((number & kPurgeBeforeSpeak) != 0) speech_->stop();
            speech_->say(QString::fromStdString(*text));
            if ((number & kSpeakAsync) == 0) WaitUntilDone(QDeadlineTimer(QDeadlineTimer::Forever));
            return TAutomationResult::Success(int64_t{1});
        }
        return Unknown(member);
    }

private:
    static TAutomationResult Unknown(const std::string& member) {
        return TAutomationResult::Failure("Unknown name: " + member);
    }

    // The engine reports the end of speech through events.
    bool WaitUntilDone(QDeadlineTimer deadline) {
        // Only Speaking keeps the loop going, so an engine that fails or pauses ends it too.
        while (speech_->state() == QTextToSpeech::Speaking && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return speech_->state() != QTextToSpeech::Speaking;
    }

    std::unique_ptr<QTextToSpeech> speech_;
};

} // namespace

std::unique_ptr<TAutomationObject> CreateSpeechVoice(const QString& engine) {
    const QStringList engines = QTextToSpeech::availableEngines();
    if (engines.isEmpty() || (!engine.isEmpty() && !engines.contains(engine))) return nullptr;
    auto speech = engine.isEmpty() ? std::make_unique<QTextToSpeech>() : std::make_unique<QTextToSpeech>(engine);
    // An engine can be listed and still fail to start.
    if (speech->state() == QTextToSpeech::Error) return nullptr;
    return std::make_unique<TSpeechVoice>(std::move(speech));
}
