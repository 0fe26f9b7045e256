#include "views/controls/SettingsWriter.h"

#include "views/controls/AutosaveForm.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <utility>

namespace {
std::atomic<long> textsMade{0};
// The writers of the user-interface thread.
std::vector<TSettingsWriter*>& Writers() {
    static std::vector<TSettingsWriter*> writers;
    return writers;
}
} // namespace

TSettingsWriter::TSettingsWriter(QObject* owner, TText text, TWrite write, int settleMs, int latestMs, TClock clock)
    : text_(std::move(text)), write_(std::move(write)), settleMs_(settleMs), latestMs_(latestMs),
      clock_(std::move(clock)), written_(MakeText()), timer_(new QTimer(owner)) {
    Writers().push_back(this);
    timer_->setSingleShot(true);
    // A timer may end a little early: the write waits for its time.
    QObject::connect(timer_, &QTimer::timeout, timer_, [this] {
        const int64_t now = Now();
        if (now < dueMs_) Arm(now);
        else WriteNow();
    });
}

TSettingsWriter::~TSettingsWriter() {
    std::erase(Writers(), this);
    for (const auto& [store, number] : followed_) store->Forget(number);
    delete timer_.data();
}

void TSettingsWriter::Follow(TChangeSignal& store) {
    followed_.emplace_back(&store, store.Listen([this] { MarkChanged(); }));
}

void TSettingsWriter::MarkChanged() {
    if (!timer_) return;
    const int64_t now = Now();
    if (!timer_->isActive()) firstMarkMs_ = now;
    dueMs_ = std::min(now + settleMs_, firstMarkMs_ + latestMs_);
    Arm(now);
}

void TSettingsWriter::Arm(int64_t now) {
    timer_->start(static_cast<int>(std::clamp<int64_t>(dueMs_ - now, 0, std::max(settleMs_, latestMs_))));
}

int64_t TSettingsWriter::Now() const {
    if (clock_) return clock_();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool TSettingsWriter::MarkOnValueOf(QWidget& control) {
    return timer_ && WatchStoredValue(control, *timer_, [this] { MarkChanged(); });
}

bool TSettingsWriter::Pending() const { return timer_ && timer_->isActive(); }

bool TSettingsWriter::WriteNow() {
    if (timer_) timer_->stop();
    std::string text = MakeText();
    if (text == written_) return false;
    write_(text);
    written_ = std::move(text);
    return true;
}

long TSettingsWriter::TextsMade() { return textsMade; }

int TSettingsWriter::Waiting() {
    return static_cast<int>(std::count_if(Writers().begin(), Writers().end(),
                                          [](const TSettingsWriter* writer) { return writer->Pending(); }));
}

void TSettingsWriter::WriteAllNow() {
    const std::vector<TSettingsWriter*> writers = Writers();
    for (TSettingsWriter* writer : writers)
        if (writer->Pending()) writer->WriteNow();
}

std::string TSettingsWriter::MakeText() {
    ++textsMade;
    return text_();
}

std::string TSettingsWriter::Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text.append(line).push_back('\n');
    return text;
}
