#include "views/controls/AutosaveForm.h"

#include "tests/core/TempHome.h"
#include "tests/views/controls/TestApplication.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>

#include <gtest/gtest.h>

namespace {

template <class W> W* Tagged(QWidget* parent, const char* name, bool tagged = true) {
    auto* w = new W(parent);
    w->setObjectName(name);
    if (tagged) w->setProperty("tag", kAutosaveTag);
    return w;
}

// The dialog as it is made anew in every run of the program.
struct TDialog : TWithApplication {
    QDialog form;
    QLineEdit* edit;
    QLineEdit* untagged;
    QPlainTextEdit* memo;
    QSpinBox* spin;
    QCheckBox* check;
    QComboBox* combo;
    QListWidget* list;
    QGroupBox* group;
    QRadioButton* radio;

    TDialog() {
        form.setObjectName("fBlink");
        edit = Tagged<QLineEdit>(&form, "EditDelay");
        untagged = Tagged<QLineEdit>(&form, "EditName", false);
        memo = Tagged<QPlainTextEdit>(&form, "MemoNotes");
        spin = Tagged<QSpinBox>(&form, "SpinCount");
        spin->setRange(0, 500);
        check = Tagged<QCheckBox>(&form, "CheckLoop");
        combo = Tagged<QComboBox>(&form, "ComboMode");
        combo->addItems({"a", "b", "c"});
        list = Tagged<QListWidget>(&form, "ListFiles");
        list->addItems({"1", "2", "3", "4"});
        group = Tagged<QGroupBox>(&form, "RadioGroupKind");
        for (const char* n : {"r0", "r1", "r2"}) new QRadioButton(n, group);
        radio = Tagged<QRadioButton>(&form, "RadioAlone");
    }
};

// One run: load the file, open the dialog, let the user act, close the dialog, save the file.
template <class TUser> void RunProgram(TUser&& user) {
    TAutosaver store;
    store.LoadFromFile("Velmorix", kFormStateFileName);
    TDialog d;
    RestoreForm(store, d.form);
    user(d);
    StoreForm(store, d.form);
    ASSERT_TRUE(store.SaveToFile("Velmorix", kFormStateFileName));
}

} // namespace

TEST(AutosaveForm, TaggedControlsKeepTheirValuesAcrossRuns) {
    TTempHome t;
    RunProgram([](TDialog& d) {
        EXPECT_EQ(d.edit->text(), "");
        d.edit->setText("250% of 7");
        d.untagged->setText("not kept");
        d.memo->setPlainText("two\nlines");
        d.spin->setValue(321);
        d.check->setChecked(true);
        d.combo->setCurrentIndex(2);
        d.list->setCurrentRow(3);
        d.group->findChildren<QRadioButton*>()[1]->setChecked(true);
        d.radio->setChecked(true);
    });
    RunProgram([](TDialog& d) {
        EXPECT_EQ(d.edit->text(), "250% of 7");
        EXPECT_EQ(d.untagged->text(), "");
        EXPECT_EQ(d.memo->toPlainText(), "two\nlines");
        EXPECT_EQ(d.spin->value(), 321);
        EXPECT_TRUE(d.check->isChecked());
        EXPECT_EQ(d.combo->currentIndex(), 2);
        EXPECT_EQ(d.list->currentRow(), 3);
        EXPECT_TRUE(d.group->findChildren<QRadioButton*>()[1]->isChecked());
        EXPECT_TRUE(d.radio->isChecked());
        d.edit->setText("");
        d.check->setChecked(false);
        d.combo->setCurrentIndex(0);
    });
    RunProgram([](TDialog& d) {
        EXPECT_EQ(d.edit->text(), "");
        EXPECT_FALSE(d.check->isChecked());
        EXPECT_EQ(d.combo->currentIndex(), 0);
        EXPECT_EQ(d.spin->value(), 321);
    });
    // One line per tagged control: edit, memo, spin, check, combo, list, group, radio.
    EXPECT_EQ(LoadUtf8Strings(t.DataFolder() + "VelmorixUI.ini").size(), 8u);
}

TEST(AutosaveForm, StoredValuesMeetControlsOfTheirKind) {
    TDialog d;
    const struct {
        const char* name;
        const char* value;
    } values[] = {{"CHECKLOOP", "yes"}, {"RADIOALONE", ""}, {"COMBOMODE", "1"}, {"EDITDELAY", ""}, {"LISTFILES", "x"}};
    d.check->setChecked(true);
    d.radio->setChecked(true);
    d.edit->setText("old");
    d.list->setCurrentRow(2);
    for (const auto& v : values) SetControlValue(d.form, v.name, v.value);
    EXPECT_FALSE(d.check->isChecked()); // not a number: 0
    EXPECT_TRUE(d.radio->isChecked());  // empty: unchanged
    EXPECT_EQ(d.combo->currentIndex(), 1);
    EXPECT_EQ(d.edit->text(), "");      // an edit takes the empty text
    EXPECT_EQ(d.list->currentRow(), 0);
}

TEST(AutosaveForm, NoDataAndBadNames) {
    TDialog d;
    TAutosaver store;
    d.edit->setText(QString::fromLatin1(kAutosaveNoData.data(), kAutosaveNoData.size()));
    StoreForm(store, d.form);
    for (const std::string& line : store.Lines())
        EXPECT_EQ(line.find(kAutosaveNoData), std::string::npos) << line;
    EXPECT_EQ(store.Lines().size(), 7u);

    Tagged<QLineEdit>(&d.form, "Edit-2");
    EXPECT_THROW(StoreForm(store, d.form), EEncodeIden);
}
