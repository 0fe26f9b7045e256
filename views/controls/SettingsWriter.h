#pragma once
// A settings file written soon after its values change, not only at a clean exit: a crash or a
// power cut loses at most the last few seconds. Whoever changes a value marks the writer; it
// writes once the marks have paused for a moment (typing writes once, when it pauses), at the
// latest a few seconds after the first mark however long they go on, and only when the text
// differs from what was written last. While nothing changes nothing runs: no timer waits and no
// text is made.
#include "core/LibChangeSignal.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class QWidget;

inline constexpr int kSettingsSettleMs = 1000;
inline constexpr int kSettingsLatestMs = 5000;

class TSettingsWriter {
public:
    using TText = std::function<std::string()>;
    using TWrite = std::function<void(const std::string&)>;
    // Milliseconds of a steady clock; empty for the system's.
    using TClock = std::function<int64_t()>;

    // The text as it stands now counts as written. The write runs from a timer of owner's, once
    // the clock says it is due.
    TSettingsWriter(QObject* owner, TText text, TWrite write, int settleMs = kSettingsSettleMs,
                    int latestMs = kSettingsLatestMs, TClock clock = {});
    ~TSettingsWriter();
    TSettingsWriter(const TSettingsWriter&) = delete;
    TSettingsWriter& operator=(const TSettingsWriter&) = delete;

    // The text of a settings file kept as lines.
    static std::string Joined(const std::vector<std::string>& lines);

    // A value may have changed: the write follows once the marks pause.
    void MarkChanged();
    // Marks whenever the store's signal tells of a change, for the writer's life; the store
    // outlives the writer.
    void Follow(TChangeSignal& store);
    // Marks whenever sender emits signal, for the writer's life.
    template <class Sender, class Signal> void MarkOn(Sender* sender, Signal signal) {
        QObject::connect(sender, signal, timer_.data(), [this] { MarkChanged(); });
    }
    // Marks whenever the control's stored value may have changed (views/controls/AutosaveForm.h),
    // for the writer's life; false for a control of another kind.
    bool MarkOnValueOf(QWidget& control);
    // A mark waits for its write.
    bool Pending() const;
    // Writes at once when the text differs from what was written; true when it wrote.
    bool WriteNow();

    // The texts every writer of the program has made so far: the work it does for its settings.
    static long TextsMade();
    // The writers whose marks wait for their write.
    static int Waiting();
    // Every waiting write at once.
    static void WriteAllNow();

private:
    std::string MakeText();
    int64_t Now() const;
    // The timer runs until the write is due.
    void Arm(int64_t now);

    TText text_;
    TWrite write_;
    int settleMs_, latestMs_;
    TClock clock_;
    std::string written_;
    QPointer<QTimer> timer_;
    int64_t firstMarkMs_ = 0, dueMs_ = 0;
    std::vector<std::pair<TChangeSignal*, int>> followed_;
};
