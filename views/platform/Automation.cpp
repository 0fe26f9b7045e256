#include "views/platform/Automation.h"

#include "core/LibStrings.h"
#include "views/platform/SpeechVoice.h"

#include <cmath>
#include <map>
#include <mutex>
#include <utility>

namespace {

struct TClasses {
    TClasses() { byId.emplace(UpperCaseAscii(kSpeechVoiceId), [](const std::string&) { return CreateSpeechVoice(); }); }
    std::mutex lock;
    std::map<std::string, TAutomationFactory> byId; // upper-case ids and prefixes
};

// The system's own classes are there from the start.
TClasses& Classes() {
    static TClasses classes;
    return classes;
}

} // namespace

TAutomationFactory RegisterAutomationClass(const std::string& programId, TAutomationFactory factory) {
    TClasses& classes = Classes();
    const std::lock_guard guard(classes.lock);
    const std::string key = UpperCaseAscii(programId);
    TAutomationFactory previous;
    if (auto it = classes.byId.find(key); it != classes.byId.end()) {
        previous = std::move(it->second);
        classes.byId.erase(it);
    }
    if (factory) classes.byId.emplace(key, std::move(factory));
    return previous;
}

std::unique_ptr<TAutomationObject> CreateAutomationObject(const std::string& programId) {
    TAutomationFactory factory;
    {
        TClasses& classes = Classes();
        const std::lock_guard guard(classes.lock);
        const std::string key = UpperCaseAscii(programId);
        auto it = classes.byId.find(key);
        if (it == classes.byId.end()) {
            const size_t colon = key.find(':');
            if (colon != std::string::npos) it = classes.byId.find(key.substr(0, colon + 1));
        }
        if (it == classes.byId.end()) return nullptr;
        factory = it->second;
    }
    // Outside the lock: a factory may create other objects.
    return factory(programId);
}

bool AutomationInteger(const TAutomationValue& value, int64_t& number) {
    if (const auto* i = std::get_if<int64_t>(&value)) {
        number = *i;
    } else if (const auto* d = std::get_if<double>(&value)) {
        if (!std::isfinite(*d)) return false;
        number = std::llround(*d);
    } else if (const auto* b = std::get_if<bool>(&value)) {
        number = *b ? -1 : 0;
    } else {
        return false;
    }
    return true;
}
