// Applying a record of the catalogue to a document.
#include "engine/IPColor.h"
#include "engine/IPConvolve.h"
#include "engine/IPCosmetic.h"
#include "engine/IPGauss.h"
#include "engine/IPGradient.h"
#include "engine/IPRepair.h"
#include "engine/IPTransform.h"
#include "engine/uFilManQuestions.h"

#include "core/ImaColor.h"
#include "core/LibLang.h"
#include "core/LibNumText.h"
#include "core/LibNumeric.h"
#include "core/LibUiHooks.h"

#include <algorithm>
#include <cmath>

namespace {

// trunc of a parameter already known to be finite, kept within the int range.
int TruncParam(double value) { return static_cast<int>(std::trunc(std::clamp(value, -1e9, 1e9))); }

void WhiteBalance(TQImage& image) {
    TWhiteBalanceData data;
    int mulMethod = 0, biasMethod = 0;
    // Without the dialog: neutral coefficients, "Average" and "RGB".
    ResetWhiteBalance(data);
    // The dialog gets the data and both method numbers by reference, so its changes go straight
    // into the call below.
    if (const auto& dialog = FilterServices().Dialogs.WhiteBalance) dialog(data, mulMethod, biasMethod);
    WhiteBalanceImage(image, UndoImage(), mulMethod, biasMethod, data);
}

// Runs in a fixed order: the search limits go to the SetFindStars hook, the document searches, the
// stars found are removed with the undo copy as second image, and the star list is emptied. P2 is
// not used. When the search fails nothing has been drawn yet, and the false ends up as Cancelled.
bool RemoveStarsOf(const TFilterManager& record, TFilterDocument& document) {
    const double* p = record.Params;
    TStarSearchSettings settings;
    settings.Count = static_cast<int>(RoundHalfEven(p[0]));
    settings.FwhmMin = p[2];
    settings.FwhmMax = p[3];
    settings.SnMin = p[4];
    settings.AduMin = p[5];
    settings.SnMax = p[6];
    settings.AduMax = p[7];
    if (const auto& dialog = FilterServices().Dialogs.SetFindStars) dialog(settings);
    if (!document.FindStars()) return false;
    RemoveStars(document.Image(), UndoImage(), document.Stars());
    document.ClearStars();
    return true;
}

// The routines of the codes that are not simple; false when the routine stopped or failed.
bool RunRoutine(const TFilterManager& record, TFilterDocument& document, int code) {
    TQImage& image = document.Image();
    const TQImage& undo = UndoImage();
    const double* p = record.Params;
    // P1 and P2 as whole numbers, for the codes that take sizes or counts. The range keeps the
    // cast to int defined even for ParamNotGiven, which is far beyond what an int can hold. They
    // are computed for every code, including those that ignore them.
    const auto b = static_cast<int>(RoundClamp(p[0], 0, 1e8));
    const auto c = static_cast<int>(RoundClamp(p[1], 0, 1e8));
    const auto f = [](double x) { return static_cast<float>(x); };
    switch (code) {
        // Routines that report nothing count as successful; the others pass on their own result.
        // Codes that share a routine differ only in a flag or in an argument: 20 is the circular
        // form of 19, and 25 and 27 hand on P2 where 24 and 26 hand on 0.
        case 14: DebloomSaturated(image, undo, f(p[0])); return true;
        case 18: return GaussFilter(image, undo, p[0], 0);
        case 19: case 20: return MedianFilter(image, undo, b, code == 20, true);
        case 21: case 22: return EroDilaFilter(image, undo, b, code == 22);
        case 23: return ColorDifferenceMedian(image, undo, b);
        case 24: HighPassFilter(image, undo, ScratchPlane(), b, 0, 0); return true;
        case 26: LowPassFilter(image, undo, ScratchPlane(), b, 0, 0); return true;
        case 25: HighPassFilter(image, undo, ScratchPlane(), b, c, 0); return true;
        case 27: LowPassFilter(image, undo, ScratchPlane(), b, c, 0); return true;
        case 28: case 29: return AverageFilter(image, undo, b, code == 29);
        // A ring median stopped half way must not be kept.
        case 30: return RingMedianFilter(image, undo, b);
        case 31: image.MirrorHorizontal(); return true;
        case 32: image.FlipVertical(); return true;
        case 33: image.SwapRowPairs(); return true;
        case 34: case 35: SobelFilter(image, undo, code == 34); return true;
        case 36: case 37: FreemanFilter(image, undo, code == 36); return true;
        case 38: case 39: return RemoveBackgroundAdaptive(image, undo, code == 38);
        case 40: RemoveVignetting(image); return true;
        case 41: RemoveLinearGradient(image); return true;
        case 42: RemoveLinearAndVignetting(image); return true;
        // 43 and 44 bin a band of columns (X), 45 and 46 a band of rows (Y), as their names say.
        case 43: BinFilter(image, b, c, false, false); return true;
        case 44: BinFilter(image, b, c, false, true); return true;
        case 45: BinFilter(image, b, c, true, false); return true;
        case 46: BinFilter(image, b, c, true, true); return true;
        case 47: ShiftFast(image, false, true, f(p[0]), f(p[1])); return true;
        case 48: GradientFilter(image, undo, p[0], p[1]); return true;
        case 51: WhiteBalance(image); return true;
        case 52: return DDPFilterAndCalcStats(image, undo, f(p[0]), f(p[1]), f(p[2]));
        case 53: DenoiseFilter(image, undo, static_cast<int>(RoundHalfEven(p[2])), f(p[0]), f(p[1])); return true;
        case 54: case 55: UnsharpMaskFilter(image, undo, code == 55, p[0], p[1]); return true;
        case 56: RotateImageAbout(image, undo, true, p[4], p[5], p[0]); return true;
        case 57: IsoPhotesFilter(image, undo, p[3] == 1, f(p[0]), f(p[1]), f(p[2])); return true;
        case 58: {
            std::string error;
            // The error text is the only sign of failure used here, so a formula that does not
            // compile marks the record as cancelled.
            FormulaFilter(image, undo, record.Text, error);
            return error.empty();
        }
        case 59: case 60: {
            // The record stores the corners as x1, y1, x2, y2, while the fill routines take both x
            // values first; hence the order 4, 6, 5, 7. Fractions are cut off: 12.9 becomes 12.
            const int x1 = TruncParam(p[4]), x2 = TruncParam(p[6]), y1 = TruncParam(p[5]), y2 = TruncParam(p[7]);
            const int mode = TruncParam(p[2]);
            if (code == 59) FillRect(image, undo, x1, x2, y1, y2, mode, f(p[0]), f(p[1]));
            else FillOutside(image, undo, x1, x2, y1, y2, mode, f(p[0]), f(p[1]));
            return true;
        }
        case 75: return RemoveStarsOf(record, document);
        default:
            // Reached by codes 0 to 13, 15 to 17, 49, 50, 73 and 74. The two-image codes 61 to 72
            // were branched off by ApplyOperation before.
            ApplyOneImageOperation(code, image, p[0], p[1]);
            return true;
    }
}

bool Align(const TFilterManager& record, TQImage& image, TQImage& reference) {
    TAlignSettings settings;
    const double* p = record.Params;
    // Values of 20000 or more leave the dialog's field as it is; so do ParamNotGiven and damaged ones.
    const auto field = [](double x) { return std::isfinite(x) && std::fabs(x) < 20000 ? x : 20000.0; };
    // A method that was not given passes through field as 20000, the same "leave it" value the
    // coordinates use, and the upper limit lets it through.
    settings.Method = static_cast<int>(RoundClamp(field(p[0]), -1, 20000));
    settings.X1 = field(p[4]);
    settings.Y1 = field(p[5]);
    settings.X2 = field(p[6]);
    settings.Y2 = field(p[7]);
    const auto& align = FilterServices().Dialogs.AlignImages;
    // The work is done by the installed hook. A missing hook and a failed alignment end the same
    // way, with the message and false.
    if (align && align(image, reference, settings)) return true;
    ShowErrorMessage(TranslateString("Align"), TranslateString("Cannot align images with this reference"));
    return false;
}

// Finds the factor k for the dark frame, shows it if a status hook is installed, and then combines
// the images with weight 1 for the image and -k for the dark: k = 0.8 hands on -0.8. The
// coefficient must be computed before the image is changed, as it depends on both.
void OptimizeDark(TQImage& image, const TQImage& dark) {
    const double k = OptimizeDarkCoefficient(image, dark);
    if (const auto& status = FilterServices().ShowStatusMessage)
        status(TranslateString("Optimal coefficient") + ": " + FormatGeneral(k));
    image.AddWeighted(dark, 1, static_cast<float>(-k));
}

} // namespace

void ApplyTwoImageOperation(TFilterManager& record, TQImage& image) {
    TFilterDocuments* documents = FilterServices().Documents;
    // A lambda because the lookup runs twice: AskSecondImage may put another file name into the
    // record, and the second call must see it.
    const auto find = [&] { return documents != nullptr ? documents->FindByFileName(record.Text) : nullptr; };
    if (find() == nullptr) AskSecondImage(record);
    // Cancelled has to be false on entry, as ApplyOperation makes sure. A flag left over from an
    // earlier run would end the call here even when the second image was found.
    if (record.Cancelled) return;
    TFilterDocument* second = find();
    // Still possible after a confirmed question, for instance without a documents object. The
    // record is marked as cancelled so that the caller does not take the untouched image for a
    // result.
    if (second == nullptr) {
        ShowMessageBox("", "Applydual NIL", MB_OK);
        record.Cancelled = true;
        return;
    }
    TQImage& other = second->Image();
    switch (record.Code) {
        case 69: record.Cancelled = !Align(record, image, other); break;
        case 70: ApplyTwoImageArithmetic(image, other, 8); break;
        case 71: ApplyTwoImageArithmetic(image, other, 9); break;
        case 72: OptimizeDark(image, other); break;
        // Codes 61 to 68 map onto kinds 0 to 7: 64, the division, becomes 3. Align at 69 has no
        // kind, which shifts the numbers after it, so 70 and 71 name their kinds 8 and 9 directly.
        default: ApplyTwoImageArithmetic(image, other, record.Code - 61); break;
    }
}

void ApplyOperation(TFilterManager& record, TFilterDocument& document) {
    TQImage& image = document.Image();
    record.Cancelled = false;
    // Two-image records leave before the AskAtRun test; their question comes up only when the
    // second image is not found.
    if (IsTwoImageOperation(record.Code)) {
        ApplyTwoImageOperation(record, image);
        return;
    }
    if (record.AskAtRun == 1) {
        // Asking resets the record and fills it again, so the values used below are the new
        // answers. A question not confirmed leaves before any pixel is touched.
        AskOperationParameters(record, &image, nullptr, record.Code);
        if (record.Cancelled) return;
    }
    // The parameter check comes first and short-circuits: with values outside the allowed range
    // RunRoutine is not called and the image stays as it was. Either failure sets Cancelled, so
    // the caller cannot tell them apart by the flag.
    record.Cancelled = !ParamsAllowed(record) || !RunRoutine(record, document, record.Code);
}
