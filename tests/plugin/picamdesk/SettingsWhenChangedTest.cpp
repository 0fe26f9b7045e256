// The panel's windows write their settings when a value changes, and only then: an idle panel
// makes no settings text at all, and every stored control of each window reaches its writer.
#include "plugin/picamdesk/focus/uFormFocus.h"
#include "plugin/picamdesk/panel/uFormQCCD.h"
#include "plugin/picamdesk/telescope/uFormTele.h"
#include "plugin/picamdesk/wheel/uFormWheel.h"

#include "tests/core/TempHome.h"
#include "tests/plugin/picamdesk/PanelTestBed.h"
#include "tests/views/controls/TestApplication.h"
#include "views/controls/AutosaveForm.h"
#include "views/controls/SettingsWriter.h"

#include <QLineEdit>
#include <QVariant>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

struct SettingsWhenChanged : TWithApplication, ::testing::Test {
    TTempHome home;
    TPanelTestBed bed{10};
};

// A new stored value for the control: its text with one more character, the next (or else the
// previous) number; false when the control takes no other value.
bool ChangeStoredValue(QWidget& control) {
    const std::optional<std::string> before = StoredValue(control);
    if (!before) return false;
    for (const std::string& value : {*before + "7", std::to_string(std::atoi(before->c_str()) + 1),
                                     std::to_string(std::atoi(before->c_str()) - 1)}) {
        SetStoredValue(control, value);
        if (StoredValue(control) != before) return true;
    }
    return false;
}

} // namespace

TEST_F(SettingsWhenChanged, AnIdlePanelMakesNoSettingsText) {
    TFormQCCD panel(nullptr, VELMORIX_PANEL_DRIVERS);
    panel.show();
    TSettingsWriter::WriteAllNow();
    const long made = TSettingsWriter::TextsMade();
    // Longer than a writer waits for its marks to pause, and than the panel's own ticks.
    (void)WaitFor([] { return false; }, 2 * kSettingsSettleMs + 500);
    EXPECT_EQ(TSettingsWriter::TextsMade(), made);
    EXPECT_EQ(TSettingsWriter::Waiting(), 0);
    panel.ObjectEdit->setText("M 101");
    EXPECT_EQ(TSettingsWriter::Waiting(), 1);
    ASSERT_TRUE(WaitFor([] { return TSettingsWriter::Waiting() == 0; }));
    EXPECT_EQ(TSettingsWriter::TextsMade(), made + 1);
}

TEST_F(SettingsWhenChanged, EveryStoredControlOfEachWindowReachesItsWriter) {
    TFormQCCD panel(nullptr, VELMORIX_PANEL_DRIVERS);
    std::unique_ptr<QWidget> windows[] = {nullptr, std::make_unique<TFormTele>(&panel),
                                          std::make_unique<TFormFocus>(&panel), std::make_unique<TFormWheel>(&panel)};
    for (const std::unique_ptr<QWidget>& owned : windows) {
        QWidget& window = owned ? *owned : panel;
        int changed = 0;
        for (QWidget* control : window.findChildren<QWidget*>()) {
            const int tag = control->property("tag").toInt();
            if (tag <= 1000 || tag > 1099 || control->window() != &window) continue;
            TSettingsWriter::WriteAllNow();
            if (!ChangeStoredValue(*control)) continue;
            ++changed;
            EXPECT_GE(TSettingsWriter::Waiting(), 1)
                << window.objectName().toStdString() << " " << control->objectName().toStdString() << " " << tag;
        }
        EXPECT_GT(changed, 0) << window.objectName().toStdString();
    }
    TSettingsWriter::WriteAllNow();
}
