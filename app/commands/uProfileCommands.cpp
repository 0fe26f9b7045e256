// The measurement commands of the command layer: a row, a column or a line of the image in a new
// profile window, and the growth curves of the listed stars.
#include "app/mainwindow/fMain.h"
#include "app/smalldialogs/fRect.h"
#include "app/commands/uCommandParts.h"
#include "app/commands/uQZMaster.h"
#include "app/commands/uRefusals.h"
#include "core/ImaBW.h"
#include "core/LibLang.h"
#include "core/uVelmorix.h"
#include "dialogs/measure/fGCurve.h"
#include "engine/StarBatch.h"
#include "views/VelmoDocument.h"
#include "views/fGraph.h"

namespace {

// The row (x false) or column coordinate of a profile: the first mark's, else 0, recalled
// without marks; false when cancelled.
bool AskProfileLine(TVelmoDocument& document, bool column, int& value) {
    int x = 0, y = 0;
    const bool marked = document.GetMarkPixel(0, x, y);
    const double last = column ? document.Width() - 1 : document.Height() - 1;
    TAskField field{0, last, static_cast<double>(marked ? (column ? x : y) : 0), 1, false};
    if (!AskCommandNumber(TranslateString(column ? "X Coordinate ?" : "Y Coordinate ?"), "", field, !marked))
        return false;
    value = static_cast<int>(field.Value);
    return true;
}

// A new profile window titled with the caption and the document's numbered name.
TFormProfile* NewProfileWindow(const std::string& caption, const TVelmoDocument& document) {
    auto* window = new TFormProfile(MainForm());
    window->setWindowTitle(QString::fromStdString(TranslateString(caption) + " " + document.NumberedName()));
    return window;
}

void Show(TFormProfile& window) {
    if (const TMainForm* main = MainForm()) window.ShowNearMainForm(*main);
    else window.show();
}

} // namespace

void TQZMasterImage::ProfileX(int row, TVelmoDocument* document) {
    if (!GivenOrActiveDocument(document) || (row == kAskValue && !AskProfileLine(*document, false, row))) return;
    TFormProfile* window = NewProfileWindow("X Profile", *document);
    window->ShowXProfile(document->Image(), row);
    Show(*window);
}

void TQZMasterImage::ProfileY(int column, TVelmoDocument* document) {
    if (!GivenOrActiveDocument(document) || (column == kAskValue && !AskProfileLine(*document, true, column))) return;
    TFormProfile* window = NewProfileWindow("Y Profile", *document);
    window->ShowYProfile(document->Image(), column);
    Show(*window);
}

void TQZMasterImage::ProfileFree(int x1, int y1, TVelmoDocument* document, int y2, int x2) {
    if (!GivenOrActiveDocument(document)) return;
    if (x1 == kAskValue || y1 == kAskValue || x2 == kAskValue || y2 == kAskValue) {
        if (document->HasLineSelection()) {
            const TRectEx& line = document->SelectionLine();
            x1 = line.Left;
            y1 = line.Top;
            x2 = line.Right;
            y2 = line.Bottom;
        } else {
            TRectEx preset;
            if (document->GetReferencePair(x1, y1, x2, y2)) {
                preset = RectExInit(x1, x2, y1, y2);
            } else {
                const TIntRect& last = Options().Run.LastSelection;
                preset = RectExInit(last.Left, last.Right, last.Bottom, last.Top);
            }
            TFormRect dialog(MainForm());
            dialog.PrepareProfile();
            dialog.SetRect(document->Width() - 1, document->Height() - 1, preset);
            if (dialog.exec() != QDialog::Accepted) return;
            x1 = dialog.X1();
            y1 = dialog.Y1();
            x2 = dialog.X2();
            y2 = dialog.Y2();
        }
    }
    if (x1 == x2 && y1 == y2) return;
    TFormProfile* window = NewProfileWindow("Profile", *document);
    window->ShowLineProfile(document->Image(), x1, y1, x2, y2);
    Show(*window);
}

void TQZMasterImage::GrowthCurve(int maximumRadius, TVelmoDocument* document) {
    if (!GivenOrActiveDocument(document)) return;
    const std::string caption = TranslateString("Growth curve");
    if (document->Stars().Count() == 0) {
        ShowNeedStars(caption);
        return;
    }
    if (maximumRadius == kAskValue) {
        TAskField radius{3, 49, 10, 1, false};
        if (!AskCommandNumber(TranslateString("Maximum radius") + " ?", "", radius, true)) return;
        maximumRadius = static_cast<int>(radius.Value);
    }
    const TStarOptions& star = Options().Star;
    const std::unique_ptr<TBWImage> table =
        MeasureGrowthCurve(document->Image(), document->Stars(), maximumRadius, static_cast<float>(star.SNGain),
                           static_cast<float>(Options().StarNoiseVariance()), star.R2, star.R3);
    if (!table) {
        ShowOutOfMemoryMessage();
        return;
    }
    auto* window = new TFormGrowCurve(MainForm());
    window->setWindowTitle(QString::fromStdString(caption + " " + document->NumberedName()));
    window->ShowCurve(*table);
    window->show();
}
