// The colour curves preview in a real image window, grabbed as the user sees it.
#include "dialogs/colour/fCurves.h"
#include "tests/views/MainChildTestSupport.h"
#include "views/controls/FCBars.h"

#include <QTimer>

namespace {
struct ColourCurvesWindow : MainChildFixture {};
} // namespace

TEST_F(ColourCurvesWindow, PreviewRepaintsTheWindowAndItsDefaultsShowTheImageAsBefore) {
    TMainChild& window = Open(40, 30, [](int x, int y) { return static_cast<float>(5 * x + 3 * y); }, true);
    window.RedrawFromImage();
    const QImage before = Grab();
    TFormCurves form;
    QTimer::singleShot(0, &form, [&] {
        TMXTrack* track = form.HighTrack(TCurveChannel::Red);
        track->setFocus();
        track->SetValue(500);
        emit track->Change();
        const QImage changed = Grab();
        EXPECT_NE(changed, before);
        // Red only: green and blue stay as they were.
        const QPoint middle(changed.width() / 2, changed.height() / 2);
        EXPECT_NE(qRed(changed.pixel(middle)), qRed(before.pixel(middle)));
        EXPECT_EQ(qGreen(changed.pixel(middle)), qGreen(before.pixel(middle)));
        form.ButResetClick();
        EXPECT_EQ(Grab(), before);
        form.reject();
    });
    EXPECT_FALSE(form.ShowColorCurves(*document, &window));
}
