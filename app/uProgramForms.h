#pragma once
// The forms the program creates at start and keeps for the run, in their order of creation.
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

struct TProgramForms {
    TMainForm* Main = nullptr;
    TFormOptions* Options = nullptr;
    TAsk1f* Ask1f = nullptr;
    TAsk2f* Ask2f = nullptr;
    TFormWait* Wait = nullptr;
    TFormSelect* Select = nullptr;
    TFormPrint* Print = nullptr;
    TAsk3f* Ask3f = nullptr;
    TFormPrinter* Printer = nullptr;
    TDMFile* DMFile = nullptr;
    TFormProgMacro* ProgMacro = nullptr;
    TFormCMYSynth* CMYSynth = nullptr;
    TAskStr* AskStr = nullptr;
    TFormCurves* Curves = nullptr;
    TFormDemosaic* Demosaic = nullptr;
};

TProgramForms& ProgramForms();
