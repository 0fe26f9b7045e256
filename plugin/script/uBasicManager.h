#pragma once
// Runs a loaded script one statement per Step: variables, arrays, subroutines, FOR records and
// the return stack, expressions, and the calls of the script functions.
#include "plugin/script/uBasArray.h"
#include "plugin/script/uBasicParser.h"
#include "plugin/script/uScriptHost.h"
#include "plugin/script/uScriptValues.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct TLocalVariables {
    std::string name;
    int32_t parameterCount = 0;
    uint16_t parameters[kMaxSubroutineParameters] = {};
};

class TBasicManager {
public:
    TBasicManager();

    void Load(const std::string& text);
    void Reset();
    void Step();
    bool HasError() const { return errorCount_ > 0; }
    int32_t NextLine() const { return parser_->NextLine(); }
    bool GetVariableText(const std::string& name, std::string& text) const;
    // Without a text the last error is withdrawn.
    void RaiseError(const std::string& text);
    void RaiseError();

    // The window answering INPUT, message boxes, sounds and the tick count; none gives the
    // headless answers.
    void SetHost(TScriptHost* host);

    std::vector<std::string>* Output = nullptr;
    uint8_t RunState = rsIdle;
    int32_t ErrorLine = 0;
    int32_t PrintCount = 0;
    int32_t PauseMs = 0;
    int32_t PauseUntil = 0;
    std::string ErrorText;

private:
    struct TForRecord {
        double step = 0.0;
        double limit = 0.0;
        int32_t position = -1;
    };
    struct TReturnRecord {
        int32_t position = 0;
        int32_t slot1 = -1;
        int32_t slot2 = -1;
    };

    void BuildSubroutineTable();
    void ExecuteStatement();
    void Assign();
    void ExecuteIf();
    void ExecuteElse();
    void ExecuteFor();
    void StepFor();
    void ExecuteWhile();
    void ExecuteEndWhile();
    void ExecuteLoopExit(bool isBreak);
    void ExecuteGosub();
    void ExecuteReturn();
    void ExecuteDim();
    void ExecuteInput();
    void ExecutePrint();
    void ExecuteCallStatement();
    void CallSubroutine(int32_t slot1, int32_t slot2);
    bool BindSubroutineArguments();
    bool Push(int32_t position, int32_t slot1, int32_t slot2);
    void AssignArrayElement(TBasArray& array);
    void DimWithValues();
    // Advances past a token of the kind, or raises the error.
    bool Expect(TTokenKind kind, const char* error);
    // Adds a line, or replaces the last one while a PRINT left it open.
    void OutputLine(const std::string& line, bool open);
    bool AtStatementEnd() const;

    TVariable EvalExpression();
    TVariable EvalOr();
    TVariable EvalAnd();
    TVariable EvalComparison();
    TVariable EvalSum();
    TVariable EvalProduct();
    TVariable EvalPower();
    TVariable EvalPrimary();
    TVariable EvalIndexed(bool lines);
    TVariable CallFunction(TVariable* second = nullptr);
    // Evaluates "(...)" arguments into the list; false with the error raised.
    bool ParseArguments(std::vector<TVariable>& arguments, int32_t& signature);
    TVariable ArithmeticFault();
    // False, with "Stack overflow", when expressions nest deeper than the machine stack allows.
    bool Nest();

    std::unique_ptr<TBasicParser> parser_;
    bool else_ = false;
    int32_t returnDepth_ = 0;
    int32_t errorCount_ = 0;
    TBasArrayList arrays_;
    std::array<TVariable, kMaxVariables + 1> variables_;
    std::array<TLocalVariables, kMaxSubroutines + 1> subroutines_;
    std::array<TForRecord, kMaxVariables + 1> fors_;
    std::array<TReturnRecord, 201> stack_;
    bool openLine_ = false;
    int32_t nesting_ = 0;
    bool tooDeep_ = false; // the statement nested too deeply: its later errors are consequences
    TScriptHost* host_;
};
