// The questions that fill a record of the catalogue.
#include "engine/uFilManQuestions.h"

#include "core/ImaColor.h"
#include "core/LibLang.h"
#include "core/LibNumeric.h"
#include "core/LibStrings.h"
#include "core/LibUiHooks.h"

#include <algorithm>
#include <cmath>

namespace {

// Shorthand for the translated captions. A caption with no letters to translate is passed as it
// stands.
std::string Tr(const char* text) { return TranslateString(text); }

// The angle field of the rotation question keeps its value from one question to the next.
double lastAngle = 0;

// These codes go through AskSimpleParameters, which passes no image and stores one value in
// Params[0]. Codes 14, 24 and 26 also ask for a single number but are left out, so they reach
// AskOwnQuestion; 14 needs the image for its proposal.
bool HasOneNumberQuestion(int code) { return code <= 12 || (code >= 18 && code <= 23) || (code >= 28 && code <= 30); }

// For these codes AskOperationParameters leaves the parameters at ParamNotGiven, with Cancelled
// and AskAtRun both clear.
bool HasNoQuestion(int code) {
    return (code >= 31 && code <= 42) || code == 51 || code == 74 || code >= kOperationCount;
}

// The saturation question: upper limit m and proposal s.
void SaturationProposal(const TQImage* image, double& m, double& s) {
    // With no image there is no maximum to go by, so the limit is practically open. ParamsAllowed
    // relies on this branch when it checks code 14.
    if (image == nullptr) {
        m = 1e20;
        s = 60000;
        return;
    }
    m = image->Maximum;
    s = m;
    // A maximum of the form 2^n - 1 counts as full scale and is proposed unchanged: 4095 gives
    // log2(4096) = 12, a whole number. Another maximum is lowered by a tenth of its distance to
    // the background: 50000 over a background of 1000 gives 50000 - 4900 = 45100.
    const double bits = std::log2(m + 1);
    if (bits != std::floor(bits)) s -= (s - image->Background) / 10;
    RoundDoubleVar(s);
    // The cap applies to the proposal and not to the limit m, so a larger value can still be
    // entered.
    if (m > 65535) s = 65535;
}

TAskField Whole(double lower, double upper, double value, double step) { return {lower, upper, value, step, false}; }
TAskField Real(double lower, double upper, double value, double step) { return {lower, upper, value, step, true}; }

// Moves the field values into Params through the question's Param and Scale tables, then adjusts
// what some codes need. AskOwnQuestion calls it for a declined question too, so the fields then
// land in Params as the dialog left them.
void StoreAnswers(TFilterManager& record, const TNumberQuestion& question) {
    for (int i = 0; i < question.Count; ++i)
        record.Params[question.Param[i]] = question.Fields[i].Value * question.Scale[i];
    double* p = record.Params;
    switch (record.Code) {
        case 43: case 44: case 45: case 46: SortDoublePair(p[0], p[1]); break;
        case 52: p[1] = RoundToDigit(-3, p[1]); break;
        case 53: p[2] = RoundHalfEven(p[2]); break;
        // The third parameter is the kernel field of the question for code 53.
        case 56: lastAngle = p[0]; break;
        default: break;
    }
}

// Picks the dialog by the number of fields. A Count of 0, or no installed dialogs, is treated as
// not confirmed. The three-number dialog takes no recall flag, so Recall has no effect there.
bool AskNumbers(TNumberQuestion& question) {
    TFilterQuestions* ask = FilterServices().Ask;
    if (ask == nullptr) return false;
    auto& f = question.Fields;
    switch (question.Count) {
        case 1: return ask->AskNumber(question.Caption, question.Unit, f[0], question.Recall);
        case 2: return ask->AskTwoNumbers(question.Caption, f[0], f[1], question.Recall);
        case 3: return ask->AskThreeNumbers(question.Caption, f);
        default: return false;
    }
}

// Record.Text changes only once the text is confirmed and within the limit. The length is measured
// in UTF-16 units, not in the bytes of the UTF-8 string, so accented letters do not count double.
bool AskFormula(TFilterManager& record) {
    TFilterQuestions* ask = FilterServices().Ask;
    std::string text;
    if (ask == nullptr || !ask->AskText(Tr("Formula"), text, true)) return false;
    // The stream form keeps no more; a longer formula would not come back from a macro file.
    if (Utf16FromUtf8(text).size() > static_cast<size_t>(kOperationTextLimit)) {
        ShowErrorMessage(Tr("Formula"), Tr("The formula is too long"));
        return false;
    }
    // An empty formula is stored but returns false, so the caller marks the record as cancelled.
    record.Text = text;
    return !text.empty();
}

// An empty dialog slot leaves the parameters at ParamNotGiven. Once the dialog has run, its fields
// are copied whether or not it was confirmed; the return value alone tells the two apart.
bool AskIsophotes(TFilterManager& record) {
    const auto& dialog = FilterServices().Dialogs.AskIsophotes;
    if (!dialog) return false;
    TIsophoteSettings settings;
    const bool confirmed = dialog(settings);
    record.Params[0] = settings.Base;
    record.Params[1] = settings.Top;
    record.Params[2] = settings.Step;
    record.Params[3] = settings.MarkOnly ? 1 : 0;
    return confirmed;
}

// Serves codes 59 and 60, which differ here in the window caption. As with the isophotes, the
// fields are stored even when the dialog is declined.
bool AskFill(TFilterManager& record, TFilterDocument* document) {
    const auto& dialog = FilterServices().Dialogs.AskFill;
    if (!dialog) return false;
    TFillSettings fill;
    const bool confirmed =
        dialog(Tr(record.Code == 59 ? "Fill inside" : "Fill outside"), record.MaxX, record.MaxY, document, fill);
    double* p = record.Params;
    // The corners are stored as X1, Y1, X2, Y2 in Params[4] to Params[7], although the settings
    // list both X values first. Params[3] is not written, and ParamsAllowed does not look at it.
    p[4] = fill.X1;
    p[6] = fill.X2;
    p[5] = fill.Y1;
    p[7] = fill.Y2;
    p[0] = fill.Value;
    p[1] = fill.Noise;
    p[2] = fill.Mode;
    return confirmed;
}

// Params[1] stays at ParamNotGiven and is skipped by ParamsAllowed. The limits are stored as both
// minima and then both maxima, an order that differs from that of TStarSearchSettings.
bool AskStarRemoval(TFilterManager& record) {
    const auto& dialog = FilterServices().Dialogs.AskFindStars;
    if (!dialog) return false;
    TStarSearchSettings s;
    const bool confirmed = dialog(s);
    double* p = record.Params;
    p[0] = s.Count;
    p[2] = s.FwhmMin;
    p[3] = s.FwhmMax;
    p[4] = s.SnMin;
    p[5] = s.AduMin;
    p[6] = s.SnMax;
    p[7] = s.AduMax;
    return confirmed;
}

// Handles the codes that need the image, the selection or a dialog of their own. Codes 57 to 60
// and 75 have separate functions; the others are built by NumberQuestion and asked by AskNumbers.
bool AskOwnQuestion(TFilterManager& record, TQImage* image, TFilterDocument* document, bool hasRectangle) {
    switch (record.Code) {
        case 57: return AskIsophotes(record);
        case 58: return AskFormula(record);
        case 59: case 60: return AskFill(record, document);
        case 75: return AskStarRemoval(record);
        default: break;
    }
    TNumberQuestion question = NumberQuestion(record, image, hasRectangle, false);
    const bool confirmed = AskNumbers(question);
    StoreAnswers(record, question);
    return confirmed;
}

// The slack absorbs rounding from dividing by a scale: with an upper limit of 100 it is 1e-7. NaN
// fails both comparisons and infinities fail one, so neither passes.
bool Within(double value, const TAskField& field) {
    const double slack = 1e-9 * std::max(1.0, std::fabs(field.Upper));
    return value >= field.Lower - slack && value <= field.Upper + slack;
}

bool AllFinite(const TFilterManager& record, std::initializer_list<int> params) {
    return std::all_of(params.begin(), params.end(), [&](int i) { return std::isfinite(record.Params[i]); });
}

} // namespace

// Builds captions, limits, proposals and steps in one place, so the dialog and ParamsAllowed work
// from the same limits. A code without a case comes back with Count 0. Marks, selection and
// lastAngle influence proposals, while the limits come from constants, MaxX, MaxY and the image.
TNumberQuestion NumberQuestion(const TFilterManager& record, const TQImage* image, bool hasRectangle,
                               bool recallRowColumn) {
    TNumberQuestion q;
    const auto one = [&](std::string caption, std::string unit, TAskField field, bool recall) {
        q.Count = 1;
        q.Caption = std::move(caption);
        q.Unit = std::move(unit);
        q.Fields[0] = field;
        q.Recall = recall;
    };
    const auto two = [&](std::string caption, TAskField first, TAskField second, bool recall) {
        q.Count = 2;
        q.Caption = std::move(caption);
        q.Fields = {first, second, TAskField{}};
        q.Recall = recall;
    };
    // Recall is left at its default of false here.
    const auto three = [&](std::string caption, TAskField first, TAskField second, TAskField third) {
        q.Count = 3;
        q.Caption = std::move(caption);
        q.Fields = {first, second, third};
    };
    const double maxX = record.MaxX, maxY = record.MaxY;
    switch (record.Code) {
        case 0: one("Offset ? ", "", Real(-1e15, 1e15, 0, 1), true); break;
        case 1: one(Tr("Pedestal") + " ? ", "", Whole(-65535, 65535, 0, 1), true); break;
        case 2: one(Tr("Multiplicative coefficient") + " ? ", "x", Real(0, 1e9, 1, 0.1), true); break;
        case 3: one(Tr("Divisor") + " ?", "\\", Real(0.00001, 100000, 2, 0.1), true); break;
        case 4: one(Tr("Normalization") + " ? ", "", Whole(1, 1e15, 4095, 1), true); break;
        case 5: one(Tr("Coefficient") + " ? ", "", Whole(0, 1e9, 1000, 100), true); break;
        // The caption ends in two spaces where code 5 has one. Recall goes by caption, so the two
        // coefficients stay apart: a confirmed 1000 from code 5 is not shown in this field, which
        // ends at 0.9. Codes 47 and 48, and 54 and 55, are told apart in the same way.
        case 6: one(Tr("Coefficient") + " ?  ", "", Real(0, 0.9, 0.002, 0.0005), true); break;
        // The four codes share one caption, so a strength confirmed for one can be recalled for
        // another.
        case 7: case 10: case 11: case 12: one(Tr("Strength") + " ? ", "%", Whole(0, 100, 30, 1), true); break;
        // The first mark's row (column) is proposed; every row of the image can be chosen.
        case 8: one(Tr("Row") + " ? ", "", Whole(0, maxY, record.Point1Y, 1), recallRowColumn); break;
        case 9: one(Tr("Column") + " ? ", "", Whole(0, maxX, record.Point1X, 1), recallRowColumn); break;
        // The step is a tenth of the proposal, for example 6000 for the 60000 proposed without an
        // image.
        case 14: {
            double m, s;
            SaturationProposal(image, m, s);
            one(Tr("Saturation") + " ? ", "", Whole(0, m, s, s / 10), true);
            break;
        }
        case 18: one("Sigma ? ", "", Real(0.2, 100, 0.7, 0.1), true); break;
        // Starting at 3, a step of 2 runs through the odd sizes. ParamsAllowed checks the limits
        // alone, not that a size is odd.
        case 19: case 20: case 21: case 22: case 23: case 28: case 29:
            one(Tr("Cell size ? "), "", Whole(3, 99, 3, 2), true);
            break;
        case 30: one(Tr("Radius") + " ? ", "", Whole(1, 5000, 5, 1), true); break;
        case 24: case 26: one(Tr("Strength") + "?", "", Whole(0, 100, 20, 1), false); break;
        case 25: case 27:
            two(Tr("Strength") + "," + Tr("Adaptive") + "?", Whole(0, 100, 20, 1), Whole(0, 100, 50, 1), true);
            break;
        // Recall is switched off when there is a rectangle selection, as a recalled pair would
        // replace the bounds just selected. The same holds for the Y pair below.
        case 43: case 44:
            two(" Min X , Max X ? ", Whole(0, maxX, record.SelX1, 1), Whole(1, maxX, record.SelX2, 1), !hasRectangle);
            break;
        case 45: case 46:
            two(" Min Y , Max Y ? ", Whole(0, maxY, record.SelY1, 1), Whole(1, maxY, record.SelY2, 1), !hasRectangle);
            break;
        case 47: two(" Delta X , Delta Y ? ", Real(-maxX, maxX, 0, 1), Real(-maxY, maxY, 0, 1), true); break;
        case 48: two(" Delta X , Delta Y ?  ", Real(-100, 100, 1, 0.5), Real(-100, 100, 1, 0.5), true); break;
        case 49:
            two(Tr("Minimum threshold , new value ?"), Whole(-1e20, 1e20, 0, 1), Whole(-1e20, 1e20, 0, 1), true);
            break;
        case 50:
            two(Tr("Maximum threshold , new value ?"), Whole(-1e20, 1e20, 65535, 1), Whole(-1e20, 1e20, 65535, 1),
                true);
            break;
        case 52:
            three(Tr("Threshold") + ", Sigma, " + Tr("Strength") + " ?", Real(-1e20, 1e20, 1000, 10),
                  Real(0, 100, 3, 0.1), Real(0, 100, 50, 1));
            break;
        case 53:
            three("Sigma, " + Tr("Opacity") + ", " + Tr("Kernel") + " ?", Real(0, 100, 1.5, 0.1), Real(0, 100, 80, 5),
                  Whole(1, 5, 5, 1));
            // Opacity is asked in percent and stored as a fraction: 80 becomes 0.8. ParamsAllowed
            // divides by the same factor before it compares.
            q.Scale[1] = 0.01;
            break;
        case 54: two("Sigma , " + Tr("Coefficient") + " ?", Real(0.2, 15, 1.5, 0.1), Real(0.2, 20, 3, 0.2), true); break;
        case 55: two("Sigma , " + Tr("Coefficient") + " ? ", Real(0.2, 15, 1.2, 0.1), Real(0.2, 20, 2, 0.2), true); break;
        case 56: {
            // The centre from the first mark, else the image's centre; the rotation dialog's own
            // limits without an image.
            double x = record.Point1X, y = record.Point1Y, upperX = 20000, upperY = 20000;
            // A first mark of (0, 0) stands for no mark. The centre is taken between the outer
            // pixels, so a width of 1000 gives x = 499.5 and an upper limit of 999.
            if (image != nullptr) {
                if (x == 0 && y == 0) {
                    x = (image->GetWidth() - 1) / 2.0;
                    y = (image->GetHeight() - 1) / 2.0;
                }
                upperX = image->GetWidth() - 1;
                upperY = image->GetHeight() - 1;
            }
            three(" X , Y , " + Tr("Angle"), Real(0, upperX, x, 0.5), Real(0, upperY, y, 0.5),
                  Real(-360, 360, lastAngle, 0.5));
            // X and Y go to Params[4] and Params[5], the angle to Params[0]. StoreAnswers reads
            // the angle back from Params[0] for lastAngle, so the two must change together.
            q.Param = {4, 5, 0};
            break;
        }
        case 73: two(" X , Y ? ", Whole(1, 20000, 320, 1), Whole(1, 20000, 240, 1), true); break;
        default: break;
    }
    return q;
}

// Checks in three groups: codes that accept anything, codes with a dialog of their own, and codes
// whose limits come from NumberQuestion. A code with no number question has Count 0, so the final
// loop does not run and the record passes.
bool ParamsAllowed(const TFilterManager& record) {
    const int code = record.Code;
    // The simple codes take any value: an odd one changes nothing or every pixel alike.
    if (code <= 13 || (code >= 15 && code <= 17) || code == 49 || code == 50 || code == 73 || code == 74 ||
        code >= kOperationCount)
        return true;
    // These dialogs have no limits to compare with, so the check is mainly that the stored values
    // are finite. Indexes the dialog functions do not fill are left out.
    switch (code) {
        case 57: return AllFinite(record, {0, 1, 2, 3});
        case 59: case 60:
            // The mode must lie in the range 0 up to but not including 3. It needs no finite
            // check, since NaN and infinity fail these comparisons.
            return AllFinite(record, {0, 1, 4, 5, 6, 7}) && record.Params[2] >= 0 && record.Params[2] < 3;
        // The star count is an int in the settings; a bound of 1e9 keeps it well below the int
        // limit of about 2.1e9.
        case 75: return AllFinite(record, {0, 2, 3, 4, 5, 6, 7}) && std::fabs(record.Params[0]) < 1e9;
        default: break;
    }
    // The widest limits the question has: those without an image.
    TFilterManager widest;
    // The check does not know the image the record will run on, so a value passes if some image up
    // to 20000 pixels wide and high could have given it. 19999 is also what AskOperationParameters
    // sets without an image.
    widest.Code = record.Code;
    widest.MaxX = widest.MaxY = 19999;
    const TNumberQuestion q = NumberQuestion(widest, nullptr, false, false);
    for (int i = 0; i < q.Count; ++i)
        if (!Within(record.Params[q.Param[i]] / q.Scale[i], q.Fields[i])) return false;
    return true;
}

// Asks the single number and writes it straight to Params[0], which is enough because these codes
// use the default Param and Scale. If it is declined, Params[0] keeps ParamNotGiven and the record
// is marked both cancelled and to be asked at run time.
void AskSimpleParameters(TFilterManager& record, TFilterDocument* document) {
    TNumberQuestion question =
        NumberQuestion(record, nullptr, false, document != nullptr && document->HasPoints());
    record.Cancelled = true;
    if (AskNumbers(question)) {
        record.Cancelled = false;
        record.Params[0] = question.Fields[0].Value;
    } else {
        record.AskAtRun = 1;
    }
}

// Stores which image is the second operand, and for code 69 the alignment as well. With no open
// documents, or when the choice is confirmed as none, it returns with the text at kNoText and
// without marking the record cancelled.
void AskSecondImage(TFilterManager& record) {
    std::fill(std::begin(record.Params), std::end(record.Params), ParamNotGiven);
    record.Text = kNoText;
    TFilterServices& services = FilterServices();
    TFilterDocument* chosen = nullptr;
    if (services.Documents != nullptr && services.Documents->Count() > 0) {
        if (services.Ask == nullptr || !services.Ask->SelectImage(OperationName(record.Code) + ":", chosen)) {
            record.AskAtRun = 1;
            record.Cancelled = true;
            return;
        }
    }
    if (chosen == nullptr) return;
    // The record keeps the name rather than the pointer, so it does not depend on the document
    // staying open.
    record.Text = chosen->ShortName();
    if (record.Code != 69) return;
    TAlignSettings settings;
    // A declined or missing alignment dialog cancels the record, but the chosen name stays in Text
    // and AskAtRun is not set here.
    if (!services.Dialogs.AskAlignment || !services.Dialogs.AskAlignment(*chosen, settings)) {
        record.Cancelled = true;
        return;
    }
    // The points use Params[4] to Params[7]; Params[1] to Params[3] stay at ParamNotGiven.
    record.Params[0] = settings.Method;
    record.Params[4] = settings.X1;
    record.Params[5] = settings.Y1;
    record.Params[6] = settings.X2;
    record.Params[7] = settings.Y2;
}

// Resets the record, fills its working values from the image and document, then asks the question
// that fits the code. The working values must be set before the dispatch, because NumberQuestion
// reads its limits and proposals from them.
void AskOperationParameters(TFilterManager& record, TQImage* image, TFilterDocument* document, int byteCode) {
    record.AskAtRun = 0;
    record.Cancelled = false;
    // The code is cut to one byte and read back, so the dispatch below uses exactly the value the
    // record keeps.
    record.Code = static_cast<uint8_t>(byteCode);
    const int code = record.Code;
    record.MaxX = record.MaxY = 19999;
    record.Point1X = record.Point1Y = record.Point2X = record.Point2Y = 0;
    std::fill(std::begin(record.Params), std::end(record.Params), ParamNotGiven);
    record.Text = kNoText;
    if (image != nullptr) {
        record.MaxX = image->GetWidth() - 1;
        record.MaxY = image->GetHeight() - 1;
    }
    bool hasRectangle = false;
    if (document != nullptr) {
        hasRectangle = document->SelectionBounds(record.SelX1, record.SelX2, record.SelY1, record.SelY2);
        // A missing mark is reset to (0, 0), the value that makes the rotation question fall back
        // to the image's centre.
        if (!document->GetMarkPixel(0, record.Point1X, record.Point1Y)) record.Point1X = record.Point1Y = 0;
        if (!document->GetMarkPixel(1, record.Point2X, record.Point2Y)) record.Point2X = record.Point2Y = 0;
    } else {
        // No selection: the whole image.
        record.SelX1 = record.SelY1 = 0;
        record.SelX2 = record.MaxX;
        record.SelY2 = record.MaxY;
    }
    // Exactly one branch runs. Codes that no earlier test claims, and that HasNoQuestion does not
    // exclude, go to AskOwnQuestion.
    if (HasOneNumberQuestion(code)) {
        AskSimpleParameters(record, document);
    } else if (code == 13 || (code >= 15 && code <= 17)) {
        // These codes ask nothing, but get 0 in place of ParamNotGiven.
        record.Params[0] = 0;
    } else if (IsTwoImageOperation(code)) {
        AskSecondImage(record);
    } else if (!HasNoQuestion(code)) {
        record.Cancelled = !AskOwnQuestion(record, image, document, hasRectangle);
        if (record.Cancelled) record.AskAtRun = 1;
    }
}
