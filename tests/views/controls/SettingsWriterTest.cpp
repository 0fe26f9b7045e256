// A settings text is written once the marks of its changes pause, and only then: while nothing
// changes, no text is made.
#include "views/controls/SettingsWriter.h"

#include "core/LibChangeSignal.h"
#include "tests/views/controls/ControlsTestApp.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QObject>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int kSettleMs = 150, kLatestMs = 450;

struct TCountedWriter {
    explicit TCountedWriter(TSettingsWriter::TClock clock = {})
        : writer(
              &owner,
              [this] {
                  ++texts;
                  return value;
              },
              [this](const std::string& text) { writes.push_back(text); }, kSettleMs, kLatestMs, std::move(clock)) {}
    std::string value = "loaded";
    int texts = 0;
    std::vector<std::string> writes;
    QObject owner;
    TSettingsWriter writer;
};

// Runs the event loop for a while, whatever happens.
void RunFor(int milliseconds) { (void)WaitFor([] { return false; }, milliseconds); }

} // namespace

TEST(SettingsWriter, WritesOnceTheMarksPauseAndNothingWhileNothingChanges) {
    EnsureTestApplication();
    TCountedWriter w;
    EXPECT_EQ(w.texts, 1); // what was loaded counts as written
    RunFor(3 * kSettleMs);
    EXPECT_EQ(w.texts, 1);
    EXPECT_FALSE(w.writer.Pending());

    w.value = "typed";
    w.writer.MarkChanged();
    w.value = "typed more";
    w.writer.MarkChanged();
    EXPECT_TRUE(w.writer.Pending());
    EXPECT_EQ(w.texts, 1); // a mark makes no text
    ASSERT_TRUE(WaitFor([&] { return !w.writer.Pending(); }));
    EXPECT_EQ(w.writes, std::vector<std::string>{"typed more"});
    EXPECT_EQ(w.texts, 2);

    // Changed and changed back before the write: nothing to write.
    w.value = "other";
    w.writer.MarkChanged();
    w.value = "typed more";
    ASSERT_TRUE(WaitFor([&] { return !w.writer.Pending(); }));
    EXPECT_EQ(w.writes.size(), 1u);
    RunFor(3 * kSettleMs);
    EXPECT_EQ(w.texts, 3);
    EXPECT_EQ(TSettingsWriter::Joined({"a", "b"}), "a\nb\n");
}

TEST(SettingsWriter, MarksThatNeverPauseStillWriteByTheLatestTime) {
    EnsureTestApplication();
    int64_t now = 0;
    TCountedWriter w([&] { return now; });
    // A mark every third of the settling time for three latest times: the value that stands is
    // written by the latest time after the first mark of each round, and not before; real time
    // does not count.
    int64_t firstMark = -1;
    size_t written = 0;
    for (int step = 0; now < 3 * kLatestMs; ++step) {
        now += kSettleMs / 3;
        w.value = "step " + std::to_string(step);
        w.writer.MarkChanged();
        if (firstMark < 0) firstMark = now;
        if (now - firstMark >= kLatestMs) {
            ASSERT_TRUE(WaitFor([&] { return w.writes.size() > written; })) << step;
            EXPECT_EQ(w.writes.back(), w.value);
            ++written;
            firstMark = -1;
        }
        QCoreApplication::processEvents();
        ASSERT_EQ(w.writes.size(), written) << step;
    }
    EXPECT_EQ(written, 2u);
    // The marks pause: the last value follows once they have settled, not before.
    now += kSettleMs - 1;
    RunFor(kSettleMs);
    EXPECT_EQ(w.writes.size(), 2u);
    now += 1;
    ASSERT_TRUE(WaitFor([&] { return !w.writer.Pending(); }));
    EXPECT_EQ(w.writes.back(), "step 26");
}

TEST(SettingsWriter, FollowsAStoreForItsLifeOnly) {
    EnsureTestApplication();
    TChangeSignal store;
    {
        TCountedWriter w;
        w.writer.Follow(store);
        store.Notify();
        EXPECT_TRUE(w.writer.Pending());
        EXPECT_EQ(TSettingsWriter::Waiting(), 1);
        TSettingsWriter::WriteAllNow();
        EXPECT_FALSE(w.writer.Pending());
    }
    store.Notify(); // the writer has gone: nobody to tell
    EXPECT_EQ(TSettingsWriter::Waiting(), 0);
}

TEST(SettingsWriter, MarksOnANewValueOfEveryStoredKindOfControl) {
    EnsureTestApplication();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* combo = new QComboBox;
    combo->addItems({"a", "b"});
    auto* list = new QListWidget;
    list->addItems({"x", "y"});
    auto* group = new QGroupBox;
    auto* groupLayout = new QVBoxLayout(group);
    auto* first = new QRadioButton(group);
    auto* second = new QRadioButton(group);
    groupLayout->addWidget(first);
    groupLayout->addWidget(second);
    auto* line = new QLineEdit;
    auto* text = new QPlainTextEdit;
    auto* spin = new QSpinBox;
    auto* real = new QDoubleSpinBox;
    auto* check = new QCheckBox;
    auto* radio = new QRadioButton;
    const std::pair<QWidget*, std::function<void()>> controls[] = {
        {line, [&] { line->setText("M 67"); }},       {text, [&] { text->setPlainText("PRINT 1"); }},
        {spin, [&] { spin->setValue(7); }},           {real, [&] { real->setValue(2.5); }},
        {check, [&] { check->setChecked(true); }},    {radio, [&] { radio->setChecked(true); }},
        {combo, [&] { combo->setCurrentIndex(1); }},  {list, [&] { list->setCurrentRow(1); }},
        {group, [&] { second->setChecked(true); }},
    };
    for (const auto& [control, change] : controls) {
        layout->addWidget(control);
        TCountedWriter w;
        ASSERT_TRUE(w.writer.MarkOnValueOf(*control)) << control->metaObject()->className();
        change();
        EXPECT_TRUE(w.writer.Pending()) << control->metaObject()->className();
    }
    QLabel label;
    TCountedWriter w;
    EXPECT_FALSE(w.writer.MarkOnValueOf(label));
    // A control that outlives its writer no longer reaches it.
    line->setText("after");
    EXPECT_EQ(TSettingsWriter::Waiting(), 0);
}
