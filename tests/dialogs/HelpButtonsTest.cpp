/*
 * Builds the program's dialogs one after another and checks that Help in each leads to its own
 * topic. A table pairs a factory with the expected context number, and a replaced help handler
 * records the numbers requested. Each window is asked twice, through its Help control and through
 * F1, and both must give the same number. The number is then looked up in the help project of the
 * source tree, where the page title has to agree with the window's caption.
 */
#include "dialogs/calibration/fAlign.h"
#include "dialogs/editmodes/fAnnotate.h"
#include "dialogs/macros/fAppMacro.h"
#include "dialogs/measure/fAstrom.h"
#include "dialogs/combine/fAverage.h"
#include "dialogs/colour/fBalance.h"
#include "dialogs/calibration/fBlink.h"
#include "dialogs/combine/fBlooming.h"
#include "dialogs/colour/fCMYSynth.h"
#include "dialogs/measure/fCPlate.h"
#include "dialogs/filters/fCompress.h"
#include "dialogs/filters/fConvolution.h"
#include "dialogs/colour/fCurves.h"
#include "dialogs/filters/fDdp.h"
#include "dialogs/filters/fDeconv.h"
#include "dialogs/colour/fDemosaic.h"
#include "dialogs/macros/fDefMacro.h"
#include "dialogs/filters/fDenoise.h"
#include "dialogs/filters/fFill.h"
#include "dialogs/measure/fFindStars.h"
#include "dialogs/filters/fFormula.h"
#include "dialogs/measure/fGCurve.h"
#include "dialogs/filters/fGauss.h"
#include "dialogs/filters/fHot.h"
#include "dialogs/combine/fIsoph.h"
#include "dialogs/filters/fLarSek.h"
#include "dialogs/filters/fLowPass.h"
#include "dialogs/editmodes/fMaskFormula.h"
#include "dialogs/editmodes/fMaskSmooth.h"
#include "dialogs/combine/fMerge.h"
#include "dialogs/combine/fMosaic.h"
#include "dialogs/combine/fPasteInto.h"
#include "dialogs/measure/fPhotom.h"
#include "dialogs/calibration/fPreproc.h"
#include "dialogs/filters/fResample.h"
#include "dialogs/colour/fSaturation.h"
#include "dialogs/measure/fTexEdit.h"
#include "dialogs/colour/fTric.h"
#include "dialogs/filters/fUMask.h"
#include "dialogs/colour/fWhiteBalance.h"
#include "tests/dialogs/DialogTestSupport.h"
#include "tests/help/HelpPages.h"
#include "tests/views/controls/HelpKeySupport.h"

#include <QAbstractButton>
#include <QAction>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace {

// Qt marks the access key with an ampersand, so "&Help" has to count as "Help". The text is copied
// first because remove changes the string it is called on.
bool IsHelpText(const QString& text) { return QString(text).remove('&') == "Help"; }

// Clicks the window's "Help" button or item as the user would; it must be there, on and shown.
void ClickHelp(QWidget& window) {
    // The tooltip is compared as well, so that a button showing only an icon can be found.
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>())
        if (IsHelpText(button->text()) || IsHelpText(button->toolTip())) {
            // The windows here are never shown, so plain isVisible would be false. isVisibleTo
            // asks whether the button would appear once its window does.
            EXPECT_TRUE(button->isVisibleTo(&window) && button->isEnabled());
            button->click();
            return;
        }
    for (QAction* item : window.findChildren<QAction*>())
        if (IsHelpText(item->text())) {
            EXPECT_TRUE(item->isVisible() && item->isEnabled());
            item->trigger();
            return;
        }
    ADD_FAILURE() << window.objectName().toStdString() << " has no Help";
}

} // namespace

// Its Help button and F1 pressed inside it open the same topic.
TEST(HelpButtons, EveryDialogOpensItsTopic) {
    EnsureTestApplication();
    const THelpKeyGuard f1;
    std::vector<int> contexts;
    // The handler stands in for opening a help page and keeps the requested numbers in order. It
    // refers to a local vector, so the previous handler is put back at the end.
    const THelpHandler previous = SetHelpHandler([&](int context) { contexts.push_back(context); });
    // Needed by the mask smoothing dialog, whose constructor takes a document by reference; it
    // must outlive the windows made in the loop.
    std::unique_ptr<TVelmoDocument> document = MakeDocument(16, 12);
    using TMake = std::function<QWidget*()>;
    // The annotation editor's menu is a window of its own, reached through the editor.
    const auto annotationHelp = [](QWidget& window) {
        // The cast holds because this function is given only in the table row whose factory makes
        // a TFormAnnotate.
        QAction* item = static_cast<TFormAnnotate&>(window).PopupItem("Help1");
        // The null check comes first and ends the function when the item is absent, so trigger is
        // never called on a null pointer.
        ASSERT_TRUE(item != nullptr && IsHelpText(item->text()));
        item->trigger();
    };
    // Factories are stored instead of windows, so that each dialog is created only in its own turn
    // and is gone before the next. Several dialogs may share a topic: colour balance, colour
    // curves and white balance all expect 910. One class may also have two topics: TFormText
    // expects 712 or 713, depending on its second argument.
    const struct {
        const char* dialog;
        TMake make;
        int context;
        // Rows that name no function of their own fall back to the general search; only the
        // annotation row supplies one.
        std::function<void(QWidget&)> click = ClickHelp;
    } cases[] = {
        {"align", [] { return new TFormAlign; }, 410},
        {"annotations", [] { return new TFormAnnotate(nullptr); }, 232, annotationHelp},
        {"apply macro", [] { return new TFormAppMacro; }, 708},
        {"astrometry", [] { return new TFormAstrom; }, 420},
        {"weighted average", [] { return new TFormAverage; }, 616},
        {"colour balance", [] { return new TFormBalance; }, 910},
        {"blink", [] { return new TFormBlink; }, 326},
        {"remove blooming", [] { return new TFormBlooming; }, 509},
        {"plate centre", [] { return new TFormFindCenter; }, 730},
        {"compress stars", [] { return new TFormCompress(nullptr); }, 536},
        {"convolution", [] { return new TFormConvolution; }, 510},
        {"colour curves", [] { return new TFormCurves; }, 910},
        {"DDP", [] { return new TFormDdp(nullptr); }, 515},
        {"deconvolution", [] { return new TFormDeconv; }, 512},
        {"define macro", [] { return new TFormDefMacro; }, 706},
        {"denoise", [] { return new TFormDenoise(nullptr); }, 539},
        {"fill", [] { return new TFormFill; }, 208},
        {"rectangular to polar", [] { return new TFormRecPol; }, 416},
        {"find stars", [] { return new TFormFindStars; }, 2004},
        {"formula", [] { return new TFormFormula(nullptr); }, 630},
        {"growth curve", [] { return new TFormGrowCurve; }, 720},
        {"gauss", [] { return new TFormGauss(nullptr); }, 502},
        {"hot pixels", [] { return new TFormHot(nullptr); }, 508},
        {"isophotes", [] { return new TFormIsoph(nullptr); }, 312},
        {"Larson-Sekanina", [] { return new TFormLarSek(nullptr); }, 522},
        {"gradient", [] { return new TFormGradient(nullptr); }, 520},
        {"low pass", [] { return new TFormLowPass(nullptr, false); }, 504},
        {"mask formula", [] { return new TFormMaskFormula; }, 660},
        {"mask smoothing", [&] { return new TFormMaskSmooth(*document); }, 658},
        {"merge", [] { return new TFormMerge; }, 617},
        {"mosaic", [] { return new TFormMosaic(nullptr); }, 432},
        {"paste into", [] { return new TFormPasteInto(nullptr); }, 204},
        {"photometry", [] { return new TFormPhotom; }, 422},
        {"preprocessing", [] { return new TFormPreproc; }, 704},
        {"resample", [] { return new TFormResample; }, 412},
        {"saturation", [] { return new TFormSaturation(nullptr); }, 905},
        {"text editor", [] { return new TFormText(nullptr, false); }, 712},
        {"MPC report", [] { return new TFormText(nullptr, true); }, 713},
        {"unsharp mask", [] { return new TFormUMask(nullptr); }, 514},
        {"RGB demosaic", [] { return new TFormDemosaic(nullptr); }, 925},
        {"CMY demosaic", [] { return new TFormCMYSynth(nullptr); }, 926},
        {"white balance", [] { return new TFormWhiteBalance(nullptr); }, 910},
        {"trichromy", [] { return new TFormTric(nullptr); }, 920},
    };
    // Each window's page is titled with what the window's caption says, so that two contexts
    // swapped in the help project are seen.
    const std::map<int, std::string> pages = HelpContextPages(VELMORIX_SOURCE_TREE);
    for (const auto& c : cases) {
        // Adds the dialog's name to any failure below, as the checks themselves are the same for
        // each row.
        SCOPED_TRACE(c.dialog);
        // The list must start empty for each window, because the comparisons below look at the
        // complete list.
        contexts.clear();
        // The factory returns a bare pointer; ownership is taken here, and the window is destroyed
        // at the end of the pass.
        std::unique_ptr<QWidget> window(c.make());
        c.click(*window);
        // Comparing the whole list catches a wrong number, a missing request and a doubled one
        // alike: for align it must be exactly {410}.
        EXPECT_EQ(contexts, std::vector<int>{c.context});
        const auto page = pages.find(c.context);
        // Stops the test when the help project has no page for the number, since the lines below
        // read through the iterator.
        ASSERT_NE(page, pages.end()) << c.context;
        const std::string caption = window->windowTitle().toStdString();
        const std::string title = HelpPageTitle(VELMORIX_SOURCE_TREE, page->second);
        EXPECT_TRUE(TitleNamesCaption(caption, title))
            << "\"" << caption << "\" opens " << page->second << ", \"" << title << "\"";
        PressF1In(*window);
        // The list was not cleared after the click, so the second entry is the one F1 added: align
        // must now show {410, 410}.
        EXPECT_EQ(contexts, (std::vector<int>{c.context, c.context}));
    }
    SetHelpHandler(previous);
}
