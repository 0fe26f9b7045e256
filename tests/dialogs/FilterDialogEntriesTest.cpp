// The filter catalogue's fill and star-removal questions answered by the program's own dialogs.
#include "dialogs/filters/fFill.h"
#include "dialogs/measure/fFindStars.h"
#include "engine/uFilMan.h"
#include "engine/uFilManHost.h"
#include "tests/dialogs/DialogTestSupport.h"
#include "views/FilterHost.h"
#include "views/controls/BiSpin.h"

#include <QApplication>
#include <QComboBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <tuple>

namespace {

using TParams = std::array<double, 8>;

TParams Params(const TFilterManager& record) {
    TParams params;
    std::copy(std::begin(record.Params), std::end(record.Params), params.begin());
    return params;
}

struct FilterDialogEntries : TWithApplication, ::testing::Test {
    FilterDialogEntries() {
        InstallFillDialog();
        InstallFindStarsDialog();
    }
    ~FilterDialogEntries() override {
        TFilterDialogs& dialogs = FilterServices().Dialogs;
        dialogs.AskFill = nullptr;
        dialogs.AskFindStars = nullptr;
        dialogs.SetFindStars = nullptr;
    }
    // The fill dialog, once it is shown modally, answered by the step.
    template <class F> static void WhenFillShown(F step) {
        QTimer::singleShot(0, [step] {
            auto* form = dynamic_cast<TFormFill*>(QApplication::activeModalWidget());
            ASSERT_NE(form, nullptr);
            step(*form);
        });
    }
};

TEST_F(FilterDialogEntries, FillTakesTheSelectionAndItsFieldsEvenWhenCancelled) {
    auto document = MakeDocument(64, 48);
    document->SetSelectionRect(5, 20, 7, 30);
    TVelmoFilterDocument shown(*document);
    WhenFillShown([](TFormFill& form) {
        EXPECT_EQ(form.windowTitle(), "Fill outside");
        EXPECT_EQ(form.EdX2()->MaxValue(), 63);
        form.EdY2()->SetValue(25);
        form.EdV()->SetValue(1234.5);
        form.EdNoise()->SetValue(3);
        form.CBMode()->setCurrentIndex(2);
        form.accept();
    });
    TFilterManager record;
    AskOperationParameters(record, &document->Image(), &shown, 60);
    ASSERT_FALSE(record.Cancelled);
    // Value, noise, mode, then x1, y1, x2, y2.
    EXPECT_EQ(Params(record), (TParams{1234.5, 3, 2, ParamNotGiven, 5, 7, 20, 25}));
    // Cancelled: the question is not confirmed, yet the fields are read.
    WhenFillShown([](TFormFill& form) {
        EXPECT_EQ(form.windowTitle(), "Fill inside");
        form.EdX1()->SetValue(9);
        form.reject();
    });
    AskOperationParameters(record, &document->Image(), &shown, 59);
    EXPECT_TRUE(record.Cancelled);
    EXPECT_EQ(record.Params[4], 9);
    // Made for each question: none is left behind.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (QWidget* window : QApplication::topLevelWidgets()) EXPECT_EQ(qobject_cast<TFormFill*>(window), nullptr);
}

TEST_F(FilterDialogEntries, WithoutADocumentTheFillRectangleIsTheWholeImage) {
    TFillSettings settings;
    WhenFillShown([](TFormFill& form) { form.accept(); });
    ASSERT_TRUE(FilterServices().Dialogs.AskFill("Fill inside", 99, 49, nullptr, settings));
    EXPECT_EQ(settings.X1, 0);
    EXPECT_EQ(settings.Y1, 0);
    EXPECT_EQ(settings.X2, 99);
    EXPECT_EQ(settings.Y2, 49);
}

TEST_F(FilterDialogEntries, StarRemovalAsksTheKeptFindStarsDialogAndLeavesItsRunsValuesThere) {
    TFormFindStars* form = FormFindStars();
    form->SetSettings({25, 1.5, 8, 4, 9000, 10, 60000});
    QTimer::singleShot(0, [form] {
        EXPECT_EQ(QApplication::activeModalWidget(), form);
        form->EdN()->SetValue(40);
        form->accept();
    });
    TFilterManager record;
    AskOperationParameters(record, nullptr, nullptr, 75);
    ASSERT_FALSE(record.Cancelled);
    // Count, then the FWHM range, the lower S/N and ADU, the upper S/N and ADU.
    EXPECT_EQ(Params(record), (TParams{40, ParamNotGiven, 1.5, 8, 4, 10, 9000, 60000}));
    QTimer::singleShot(0, [form] { form->reject(); });
    AskOperationParameters(record, nullptr, nullptr, 75);
    EXPECT_TRUE(record.Cancelled);

    FilterServices().Dialogs.SetFindStars({12, 2, 6, 5, 800, 20, 50000});
    const TFindStarsSettings kept = form->Settings();
    EXPECT_EQ(std::tuple(kept.Count, kept.FwhmMin, kept.FwhmMax, kept.SnMin, kept.SnMax, kept.AduMin, kept.AduMax),
              std::tuple(12, 2.0, 6.0, 5.0, 800.0, 20.0, 50000.0));
}

} // namespace
