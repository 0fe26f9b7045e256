// Every processing and measurement dialog opens at a size where each of its texts shows whole: no
// label, button, list or edit is cut by the geometry the layout gives it.
#include "core/ImaColor.h"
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
#include "dialogs/macros/fDefMacro.h"
#include "dialogs/colour/fDemosaic.h"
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
#include "dialogs/editmodes/fMask.h"
#include "dialogs/editmodes/fMaskFormula.h"
#include "dialogs/editmodes/fMaskSmooth.h"
#include "dialogs/combine/fMerge.h"
#include "dialogs/combine/fMosaic.h"
#include "dialogs/measure/fMpc.h"
#include "dialogs/combine/fPasteInto.h"
#include "dialogs/measure/fPhotom.h"
#include "dialogs/calibration/fPreproc.h"
#include "dialogs/macros/fProgMacro.h"
#include "dialogs/filters/fResample.h"
#include "dialogs/colour/fSaturation.h"
#include "dialogs/measure/fTexEdit.h"
#include "dialogs/colour/fTric.h"
#include "dialogs/filters/fUMask.h"
#include "dialogs/colour/fWhiteBalance.h"
#include "tests/dialogs/LiveDialogSupport.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Walks up from the parent to the window and reports a combo box or spin box on the way. The edit
// inside such a box is then skipped, while the box itself, being no part of another one, is still
// looked at. The walk stops before the window.
bool InsideCompound(const QWidget& widget, const QWidget& window) {
    for (const QWidget* p = widget.parentWidget(); p != nullptr && p != &window; p = p->parentWidget())
        if (qobject_cast<const QComboBox*>(p) != nullptr || qobject_cast<const QAbstractSpinBox*>(p) != nullptr)
            return true;
    return false;
}

// The room an edit leaves its text: its width less the frames, text margins and the edit's own
// 2-pixel margins.
int TextRoom(const QLineEdit& edit) {
    // An edit without a frame loses nothing here. With a frame of 2, no text margins and a width
    // of 100, the room is 100 - 4 - 4 = 92.
    const int frame = edit.hasFrame() ? edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &edit) : 0;
    const QMargins margins = edit.textMargins();
    return edit.width() - 2 * frame - margins.left() - margins.right() - 4;
}

// Makes a line such as QLabel name "text" 40 < 52, with the width there is and the width needed,
// so a failure can be read without opening the dialog.
std::string Describe(const QWidget& widget, const QString& text, int width, int needed) {
    return std::string(widget.metaObject()->className()) + " " + widget.objectName().toStdString() + " \"" +
           text.toStdString() + "\" " + std::to_string(width) + " < " + std::to_string(needed);
}

// The texts of the window that its geometry cuts.
std::vector<std::string> ClippedTexts(QWidget& window) {
    // Collects all cut texts instead of stopping at the first, so one run shows everything wrong
    // with a dialog. An empty list means that all the texts fit.
    std::vector<std::string> clipped;
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        // Leaves out widgets that would stay hidden when the window is shown, Qt's own helpers,
        // whose names start with qt_, and the inner parts of compound boxes.
        if (!widget->isVisibleTo(&window) || widget->objectName().startsWith("qt_") || InsideCompound(*widget, window))
            continue;
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            // A label that wraps may use more lines, so its width alone does not tell whether it
            // is cut.
            if (label->text().isEmpty() || label->wordWrap()) continue;
            if (label->width() < label->sizeHint().width())
                clipped.push_back(Describe(*label, label->text(), label->width(), label->sizeHint().width()));
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            // A button without text shows at most an icon and has no words to cut.
            if (button->text().isEmpty()) continue;
            if (button->width() < button->sizeHint().width())
                clipped.push_back(Describe(*button, button->text(), button->width(), button->sizeHint().width()));
        } else if (auto* box = qobject_cast<QComboBox*>(widget)) {
            // With Qt's default policy the hint covers the widest entry, so a box can be reported
            // although the entry it shows now would fit; the report names the current one.
            if (box->width() < box->sizeHint().width())
                clipped.push_back(Describe(*box, box->currentText(), box->width(), box->sizeHint().width()));
        } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            // An edit's size hint does not follow its contents, so the text is measured in the
            // edit's own font and compared with the room left inside.
            const int needed = edit->fontMetrics().horizontalAdvance(edit->text());
            if (TextRoom(*edit) < needed) clipped.push_back(Describe(*edit, edit->text(), TextRoom(*edit), needed));
        }
    }
    return clipped;
}

// Joins the shared dialog fixture with the test base; the documents are made in the test itself.
struct OpeningSize : LiveDialogFixture, ::testing::Test {};

} // namespace

TEST_F(OpeningSize, EveryDialogShowsAllItsTextsWhole) {
    // Two grey images and one in colour serve all dialogs, so the two that blend or compare get a
    // pair of equal size and the colour tools get a colour image.
    TVelmoDocument& grey = Textured(48, 40, false);
    TVelmoDocument& second = Textured(48, 40, false);
    TVelmoDocument& colour = Textured(48, 40, true);
    grey.SaveUndo();
    // Paste into opens with something copied, as the program enables it only then.
    ImageClipboard().Fill(0);
    using TOpen = std::function<QWidget*()>;
    // A live dialog as its command opens it: bound, then shown.
    const auto live = [&grey](TLiveFilterForm* form) {
        // The document is bound before the window is shown, so the controls already hold the texts
        // and values that belong to it when they are measured.
        form->SetDocument(grey);
        return form;
    };
    // The table holds functions and not windows, so a dialog is created when its turn comes and is
    // gone before the next one opens.
    const struct {
        const char* dialog;
        TOpen open;
    } cases[] = {
        {"align", [] { return new TFormAlign; }},
        {"annotations", [] { return new TFormAnnotate(nullptr); }},
        {"apply macro", [] { return new TFormAppMacro; }},
        {"macro progress", [] { return new TFormProgMacro(nullptr); }},
        {"astrometry", [] { return new TFormAstrom; }},
        {"weighted average", [&] {
             // The dialogs for two images get both before they are shown, as the live ones get
             // theirs.
             auto* form = new TFormAverage;
             form->SetDocuments(grey, second);
             return form;
         }},
        {"colour balance", [] { return new TFormBalance; }},
        {"blink", [&] {
             auto* form = new TFormBlink;
             form->SetDocuments(grey, second, 0, 0);
             return form;
         }},
        {"blink of three", [&] {
             // The variant for three images takes the two grey ones and the colour one together.
             auto* form = new TForm3Blink;
             form->SetDocuments(grey, second, colour);
             return form;
         }},
        {"remove blooming", [] { return new TFormBlooming; }},
        {"CMY demosaic", [] { return new TFormCMYSynth(nullptr); }},
        {"RGB demosaic, settings", [] {
             // The same form appears twice in the table: here without an image, as a settings
             // dialog, and next with one. The two openings are measured separately because what
             // the form shows may differ.
             auto* form = new TFormDemosaic(nullptr);
             form->Prepare(nullptr, nullptr);
             return form;
         }},
        {"RGB demosaic, image", [&] {
             auto* form = new TFormDemosaic(nullptr);
             form->Prepare(&grey, nullptr);
             return form;
         }},
        {"white balance", [&] {
             // The undo of the colour image is saved when this entry runs, before Prepare gets the
             // image.
             colour.SaveUndo();
             auto* form = new TFormWhiteBalance(nullptr);
             form->Prepare(colour, nullptr);
             return form;
         }},
        {"trichromy", [] {
             auto* form = new TFormTric(nullptr);
             form->Prepare();
             return form;
         }},
        {"plate centre", [] { return new TFormFindCenter; }},
        {"field of view", [] { return new TFormFovCalc; }},
        {"compress stars", [&] { return live(new TFormCompress(nullptr)); }},
        {"convolution", [&] {
             // Prepare stands in for SetDocument here and has to come before the window is shown
             // as well.
             auto* form = new TFormConvolution;
             form->Prepare(grey, false, 4);
             return form;
         }},
        {"colour curves", [] { return new TFormCurves; }},
        {"DDP", [&] { return live(new TFormDdp(nullptr)); }},
        {"deconvolution", [] { return new TFormDeconv; }},
        {"define macro", [] { return new TFormDefMacro; }},
        {"denoise", [&] { return live(new TFormDenoise(nullptr)); }},
        {"fill", [] { return new TFormFill; }},
        {"rectangular to polar", [] { return new TFormRecPol; }},
        {"find stars", [] { return new TFormFindStars; }},
        {"formula", [&] { return live(new TFormFormula(nullptr)); }},
        {"growth curve", [] { return new TFormGrowCurve; }},
        {"gauss", [&] { return live(new TFormGauss(nullptr)); }},
        {"hot pixels", [&] { return live(new TFormHot(nullptr)); }},
        {"isophotes", [&] { return live(new TFormIsoph(nullptr)); }},
        {"Larson-Sekanina", [&] { return live(new TFormLarSek(nullptr)); }},
        {"gradient", [&] { return live(new TFormGradient(nullptr)); }},
        {"low pass", [&] { return live(new TFormLowPass(nullptr, false)); }},
        {"high pass", [&] { return live(new TFormLowPass(nullptr, true)); }},
        {"mask palette", [] { return new TFormMask(nullptr); }},
        {"mask formula", [] { return new TFormMaskFormula; }},
        {"mask smoothing", [&] { return new TFormMaskSmooth(grey); }},
        {"merge", [&] {
             auto* form = new TFormMerge;
             form->SetDocuments(grey, second);
             return form;
         }},
        {"mosaic", [] { return new TFormMosaic(nullptr); }},
        {"MPC observation", [] { return new TFormMPC; }},
        {"paste into", [&] { return live(new TFormPasteInto(nullptr)); }},
        {"photometry", [] { return new TFormPhotom; }},
        {"preprocessing", [] { return new TFormPreproc; }},
        {"resample", [] { return new TFormResample; }},
        {"saturation", [&] { return live(new TFormSaturation(nullptr)); }},
        {"text editor", [] { return new TFormText(nullptr, false); }},
        {"photometry plot", [] { return new TAskPhotGraph; }},
        {"unsharp mask", [&] { return live(new TFormUMask(nullptr)); }},
    };
    for (const auto& c : cases) {
        // Adds the dialog's name from the table to a failure, since the reported texts alone do
        // not say which window they belong to.
        SCOPED_TRACE(c.dialog);
        // Owns the window and deletes it at the end of the round, so the forms created without a
        // parent do not pile up.
        std::unique_ptr<QWidget> window(c.open());
        window->show();
        // Lets events that showing the window has posted, such as layout requests, run first;
        // otherwise the widths could be those from before the final layout.
        QCoreApplication::processEvents();
        // Compared with an empty list instead of testing for emptiness, so a failure prints the
        // cut texts. EXPECT lets the loop go on to the remaining dialogs.
        EXPECT_EQ(ClippedTexts(*window), std::vector<std::string>{});
        // Taken off the screen before it is deleted, and before the next dialog opens.
        window->hide();
    }
}
