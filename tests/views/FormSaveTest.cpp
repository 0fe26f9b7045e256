/*
 * Checks the save prompt, first through the real form and then through the key rule on its own.
 * Each answer is obtained by queuing an action, running the form and comparing what Execute
 * returns. Save and Save as share one answer and differ in SaveToSameFile, so tests of saving look
 * at both.
 */
#include "views/FormSave.h"

#include "tests/views/controls/TestApplication.h"
#include "views/controls/FCButton.h"

#include <QLabel>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {
// The application base is constructed before the member form, which Qt requires for a widget.
struct FormSave : TWithApplication, ::testing::Test {
    TFormSave form;

    // Runs the prompt and acts once it is shown.
    int Answer(const std::function<void()>& act) {
        // The action waits in the event queue until Execute runs its loop. It has to close the
        // prompt, or Execute does not return.
        QTimer::singleShot(0, &form, act);
        return form.Execute();
    }
};
} // namespace

TEST_F(FormSave, ShowsTheQuestionAndItsFourButtonsInOrder) {
    EXPECT_EQ(form.Question()->text(), "Save changes to disk ?");
    const TXMButton* buttons[] = {form.ButSaveAs(), form.ButSave(), form.ButCancel(), form.ButDontSave()};
    const char* captions[] = {"Save as ..", "Save", "Cancel", "Don't save"};
    // Shown first, so that the layout has placed the buttons before their positions are compared.
    form.show();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(buttons[i]->text(), captions[i]);
        if (i > 0) {
            EXPECT_LT(buttons[i - 1]->x(), buttons[i]->x());
        }
    }
    form.hide();
}

TEST_F(FormSave, EachButtonGivesItsAnswer) {
    EXPECT_EQ(Answer([&] { form.ButSave()->click(); }), SaveAnswerSave);
    EXPECT_TRUE(form.SaveToSameFile());
    EXPECT_EQ(Answer([&] { form.ButSaveAs()->click(); }), SaveAnswerSave);
    EXPECT_FALSE(form.SaveToSameFile());
    EXPECT_EQ(Answer([&] { form.ButCancel()->click(); }), SaveAnswerCancel);
    EXPECT_EQ(Answer([&] { form.ButDontSave()->click(); }), SaveAnswerDontSave);
    EXPECT_EQ(Answer([&] { form.close(); }), SaveAnswerCancel);
}

TEST_F(FormSave, KeysChooseTheButtons) {
    EXPECT_EQ(Answer([&] { QTest::keyClick(&form, Qt::Key_Escape); }), SaveAnswerCancel);
    EXPECT_EQ(Answer([&] { QTest::keyClick(&form, Qt::Key_N); }), SaveAnswerDontSave);
    EXPECT_EQ(Answer([&] { QTest::keyClick(&form, Qt::Key_S, Qt::ShiftModifier); }), SaveAnswerSave);
    EXPECT_TRUE(form.SaveToSameFile());
    // The answer is forgotten at the next showing.
    EXPECT_EQ(Answer([&] { QTest::keyClick(form.ButCancel(), Qt::Key_X); form.ButCancel()->click(); }), SaveAnswerCancel);
    EXPECT_FALSE(form.SaveToSameFile());
    form.ButSave()->setEnabled(false);
    // With Save disabled, S falls through to Save as, hence the same answer but not the same file.
    EXPECT_EQ(Answer([&] { QTest::keyClick(form.ButDontSave(), Qt::Key_S); }), SaveAnswerSave);
    EXPECT_FALSE(form.SaveToSameFile());
}

TEST(FormSaveRules, KeysMapToButtons) {
    EXPECT_EQ(SaveButtonForKey(EscapeKey, true), TSaveButton::Cancel);
    EXPECT_EQ(SaveButtonForKey(U'n', false), TSaveButton::DontSave);
    EXPECT_EQ(SaveButtonForKey(U'S', true), TSaveButton::Save);
    EXPECT_EQ(SaveButtonForKey(U's', false), TSaveButton::SaveAs);
    EXPECT_EQ(SaveButtonForKey(U'a', true), TSaveButton::None);
}
