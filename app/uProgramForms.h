#pragma once
// The forms of the run: the main window and the progress window, made at start, and the dialogs
// the commands share, each made the first time it is asked for and kept for the run.
#include <functional>
#include <utility>

class TAsk1f;
class TAsk2f;
class TAsk3f;
class TAskStr;
class TDMFile;
class TFormCMYSynth;
class TFormCurves;
class TFormDemosaic;
class TFormOptions;
class TFormPrint;
class TFormPrinter;
class TFormProgMacro;
class TFormSelect;
class TFormWait;
class TMainForm;

// A dialog made by its maker the first time it is asked for; without a maker (no program session)
// only a dialog put in place is there.
template <class TForm> class TFormOnFirstUse {
public:
    TForm* operator()() {
        if (form_ == nullptr && maker_) form_ = maker_();
        return form_;
    }
    // For questions that must not make it (is it showing?).
    TForm* IfMade() const { return form_; }
    void SetMaker(std::function<TForm*()> maker) { maker_ = std::move(maker); }
    void Put(TForm* form) { form_ = form; }

private:
    std::function<TForm*()> maker_;
    TForm* form_ = nullptr;
};

struct TProgramForms {
    TMainForm* Main = nullptr;
    // Made at start: every long operation reports to it, from any thread.
    TFormWait* Wait = nullptr;
    // Holds the status bar's size grip; its file dialogs are made on first use.
    TDMFile* DMFile = nullptr;
    TFormOnFirstUse<TFormOptions> Options;
    TFormOnFirstUse<TAsk1f> Ask1f;
    TFormOnFirstUse<TAsk2f> Ask2f;
    TFormOnFirstUse<TAsk3f> Ask3f;
    TFormOnFirstUse<TAskStr> AskStr;
    TFormOnFirstUse<TFormSelect> Select;
    TFormOnFirstUse<TFormPrint> Print;
    TFormOnFirstUse<TFormPrinter> Printer;
    TFormOnFirstUse<TFormProgMacro> ProgMacro;
    TFormOnFirstUse<TFormCMYSynth> CMYSynth;
    TFormOnFirstUse<TFormCurves> Curves;
    TFormOnFirstUse<TFormDemosaic> Demosaic;
};

TProgramForms& ProgramForms();
