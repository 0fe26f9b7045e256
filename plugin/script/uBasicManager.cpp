#include "plugin/script/uBasicManager.h"

#include "plugin/script/uScriptNumText.h"

#include "core/LibNumText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <new>
#include <stdexcept>

namespace {

constexpr int32_t kMaxNesting = 256;
// The longest string an expression makes.
constexpr size_t kMaxStringLength = 68000000;

bool IsNumeric(const TVariable& v) { return v.type == vtNumber || v.type == vtBoolean; }
// A value that can be stored, passed or printed.
bool IsValue(const TVariable& v) { return IsNumeric(v) || v.type == vtString; }
// An operand that failed has raised its own error (a missing value, an undefined variable):
// the operator does not report a second one over it.
bool EitherFailed(const TVariable& a, const TVariable& b) { return a.type == vtUndefined || b.type == vtUndefined; }

TVariable Number(double value) {
    TVariable v;
    v.value = value;
    v.type = vtNumber;
    return v;
}

TVariable Text(std::string text) {
    TVariable v;
    v.text = std::move(text);
    v.type = vtString;
    return v;
}

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

bool IsComparison(TTokenKind kind) {
    return kind == tkEquals || kind == tkNotEqual || kind == tkLess || kind == tkLessEqual || kind == tkGreater ||
           kind == tkGreaterEqual;
}

bool EndsPrint(TTokenKind kind) {
    return kind == tkEndOfText || kind == tkColon || kind == tkNewline || kind == tkElse;
}

std::string LineOf(const std::string& text, int32_t index) {
    if (index < 1) return {};
    size_t start = 0;
    for (int32_t line = 1; line < index; ++line) {
        const size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) return {};
        start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
    const size_t end = text.find_first_of("\r\n", start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

} // namespace

TBasicManager::TBasicManager() : parser_(std::make_unique<TBasicParser>()), host_(&HeadlessScriptHost()) {}

void TBasicManager::SetHost(TScriptHost* host) { host_ = host != nullptr ? host : &HeadlessScriptHost(); }

void TBasicManager::Load(const std::string& text) {
    parser_->Load(text.c_str());
    statements_.Clear();
    BuildSubroutineTable();
    Reset();
}

void TBasicManager::BuildSubroutineTable() {
    for (TLocalVariables& entry : subroutines_) entry = TLocalVariables{};
    size_t count = 0;
    for (int32_t i = 1; parser_->Token(i).kind != tkEndOfText && count < kMaxSubroutines; ++i) {
        const TScriptToken& name = parser_->Token(i + 1);
        if (parser_->Token(i).kind != tkSub || name.kind != tkCall || name.text.empty() || name.text[0] != '@')
            continue;
        TLocalVariables& entry = subroutines_[count++];
        entry.name = name.text;
        for (int32_t j = i + 2; entry.parameterCount < kMaxSubroutineParameters; ++j) {
            const TScriptToken& token = parser_->Token(j);
            if (token.kind == tkComma) continue;
            if (token.kind != tkIdentifier) break;
            entry.parameters[entry.parameterCount++] = static_cast<uint16_t>(token.value);
        }
    }
}

void TBasicManager::Reset() {
    RunState = rsIdle;
    PauseMs = 0;
    ErrorText.clear();
    ErrorLine = 0;
    errorCount_ = 0;
    returnDepth_ = 0;
    PrintCount = 0;
    else_ = false;
    openLine_ = false;
    for (TForRecord& record : fors_) record = TForRecord{};
    for (TVariable& variable : variables_) variable = TVariable{};
    arrays_.Clear();
    variableBytes_ = 0;
    outputBytes_ = 0;
    if (Output != nullptr)
        for (const std::string& line : *Output) outputBytes_ += line.size();
    parser_->SetPosition(0);
    // A script refused at load time stays refused.
    if (!parser_->LoadError().empty()) {
        ErrorText = parser_->LoadError();
        ErrorLine = parser_->LoadErrorLine();
        errorCount_ = 1;
    }
}

void TBasicManager::RaiseError(const std::string& text) {
    if (errorsFinal_) return;
    ErrorText = text;
    ++errorCount_;
    ErrorLine = parser_->CurrentLine();
}

void TBasicManager::RaiseError(const char* text) { RaiseError(std::string(text)); }

void TBasicManager::RaiseError() {
    if (errorCount_ > 0) --errorCount_;
}

bool TBasicManager::GetVariableText(const std::string& name, std::string& text) const {
    const int32_t slot = parser_->FindVariableSlot(name);
    if (slot < 0 || slot > kMaxVariables) return false;
    const TVariable& variable = variables_[static_cast<size_t>(slot)];
    if (variable.type == vtString) {
        text = variable.text;
        return true;
    }
    if (variable.type != vtNumber) return false;
    text = FormatFixed(variable.value, 6);
    return true;
}

void TBasicManager::Step() {
    RunState = rsRunning;
    if (!parser_->LoadError().empty()) {
        RunState = rsStopped;
        return;
    }
    errorsFinal_ = false;
    madeBytes_ = 0;
    // Whatever fails in a statement stops the script with an error; the program goes on.
    try {
        ExecuteStatement();
        if (RunState == rsPause) PauseUntil = static_cast<int32_t>(host_->TickCount() + static_cast<uint32_t>(PauseMs));
        if (errorCount_ == 0 && !AtStatementEnd()) RaiseError("Syntax");
    } catch (const std::bad_alloc&) {
        RaiseFailure("Not enough memory for the script");
    } catch (const std::length_error&) {
        RaiseFailure("Not enough memory for the script");
    } catch (...) {
        RaiseFailure("Arithmetic overflow");
    }
}

void TBasicManager::RaiseFailure(const char* text) noexcept {
    errorsFinal_ = false;
    try {
        RaiseError(text);
    } catch (...) {
        // Not even the message fits: the count alone stops the script.
        ErrorText.clear();
        ++errorCount_;
    }
}

uint64_t TBasicManager::StoredBytes() const { return variableBytes_ + outputBytes_ + arrays_.TextBytes(); }

void TBasicManager::RaiseBudgetError() {
    char text[96];
    std::snprintf(text, sizeof text, "Script texts exceed the limit of %llu MB",
                  static_cast<unsigned long long>(TextBudget >> 20));
    RaiseError(text);
    errorsFinal_ = true;
}

bool TBasicManager::FitsStored(uint64_t released, uint64_t added) {
    if (added <= released) return true;
    const uint64_t stored = StoredBytes();
    if (stored - std::min(stored, released) + added <= TextBudget) return true;
    RaiseBudgetError();
    return false;
}

bool TBasicManager::AffordBytes(uint64_t bytes) {
    if (StoredBytes() + madeBytes_ + bytes <= TextBudget) {
        madeBytes_ += bytes;
        return true;
    }
    RaiseBudgetError();
    return false;
}

void TBasicManager::Store(int32_t slot, TVariable&& value) {
    TVariable& target = variables_[static_cast<size_t>(slot)];
    // Numbers, the most of what a loop stores, leave the texts alone.
    if (value.text.empty() && target.text.empty()) {
        target.value = value.value;
        target.type = value.type;
        return;
    }
    if (!FitsStored(target.text.size(), value.text.size())) return;
    variableBytes_ = variableBytes_ - target.text.size() + value.text.size();
    target = std::move(value);
}

void TBasicManager::OutputLine(const std::string& line, bool open) {
    if (Output != nullptr) {
        const bool replacing = openLine_ && !Output->empty();
        const size_t released = replacing ? Output->back().size() : 0;
        if (!FitsStored(released, line.size())) return;
        if (replacing) Output->back() = line;
        else Output->push_back(line);
        outputBytes_ = outputBytes_ - released + line.size();
    }
    openLine_ = open;
}

void TBasicManager::ExecuteStatement() {
    TBasicParser& p = *parser_;
    if (p.CurrentKind() != tkElse || else_) p.Advance();
    else_ = false;
    if (p.CurrentKind() == tkLabel && p.PreviousKind() == tkNewline) p.Advance();
    if (p.CurrentKind() == tkGosub && p.NextKind() == tkCall) p.Advance();
    // The statements of a loop body take the short way; the rest have a function of their own.
    switch (p.CurrentKind()) {
    case tkIdentifier:
        if (!AssignNumber()) Assign();
        break;
    case tkNext: StepFor(); break;
    case tkColon: case tkNewline: break;
    default: ExecuteKeyword(); break;
    }
}

void TBasicManager::ExecuteKeyword() {
    TBasicParser& p = *parser_;
    switch (p.CurrentKind()) {
    case tkEndOfText: RunState = rsStopped; break;
    case tkEnd: RunState = rsStopped; p.Advance(); break;
    case tkCameraWait: RunState = rsWaitCamera; p.Advance(); break;
    case tkTelescopeWait: RunState = rsWaitTelescope; p.Advance(); break;
    case tkCls:
        if (Output != nullptr) Output->clear();
        outputBytes_ = 0;
        openLine_ = false;
        p.Advance();
        break;
    case tkPrint: ExecutePrint(); break;
    case tkCall: ExecuteCallStatement(); break;
    case tkDim: ExecuteDim(); break;
    case tkIf: ExecuteIf(); break;
    case tkElse: ExecuteElse(); break;
    case tkEndIf: p.Advance(); break;
    case tkWhile: ExecuteWhile(); break;
    case tkEndWhile: ExecuteEndWhile(); break;
    case tkFor: ExecuteFor(); break;
    case tkBreak: ExecuteLoopExit(true); break;
    case tkContinue: ExecuteLoopExit(false); break;
    case tkGoto:
        p.Advance();
        if (p.CurrentKind() == tkLabel && p.CurrentValue() > 0) p.SetPosition(static_cast<int32_t>(p.CurrentValue()));
        else RaiseError("GOTO unknown label");
        break;
    case tkGosub: ExecuteGosub(); break;
    case tkReturn: ExecuteReturn(); break;
    case tkEndSub:
        if (returnDepth_ == 0) RaiseError("ENDSUB without SUB");
        else p.SetPosition(stack_[static_cast<size_t>(--returnDepth_)].position);
        break;
    case tkSub:
        if (p.SkipBalanced(tkSub, tkEndSub)) p.Advance();
        else RaiseError("Subroutine not closed");
        break;
    case tkInput: ExecuteInput(); break;
    case tkLabel:
        if (p.PreviousKind() != tkThen) RaiseError("Syntax");
        else if (p.CurrentValue() <= 0) RaiseError("Unknown Label");
        else p.SetPosition(static_cast<int32_t>(p.CurrentValue()));
        break;
    default: RaiseError("Unknown instruction"); break;
    }
}

bool TBasicManager::AssignNumber() {
    TBasicParser& p = *parser_;
    const TNumericAssignment* assignment = statements_.Assignment(p, p.Position());
    if (assignment == nullptr) return false;
    TVariable& target = variables_[static_cast<size_t>(assignment->slot)];
    // A text variable may be added to in place, and its bytes counted: the general way does both.
    if (target.type == vtString || !target.text.empty()) return false;
    double value = 0.0;
    if (!assignment->value.Evaluate(variables_.data(), value)) return false;
    target.value = value;
    target.type = vtNumber;
    p.SetPosition(assignment->value.End());
    return true;
}

void TBasicManager::Assign() {
    TBasicParser& p = *parser_;
    const int32_t errors = errorCount_;
    const int32_t slot1 = VariableSlot(p.CurrentValue());
    int32_t slot2 = -1;
    p.Advance();
    if (p.CurrentKind() == tkComma && p.NextKind() == tkIdentifier) {
        p.Advance();
        slot2 = VariableSlot(p.CurrentValue());
        p.Advance();
    }
    if (p.CurrentKind() != tkEquals) {
        p.Back();
        RaiseError("Unknown instruction");
        return;
    }
    p.Advance();
    if (p.CurrentKind() == tkCall && p.CurrentHandler() == nullptr && p.CurrentText().starts_with('@')) {
        CallSubroutine(slot1, slot2);
        return;
    }
    TVariable second;
    TVariable value;
    if (slot2 < 0 && AppendsToItself(slot1)) {
        if (AppendInPlace(slot1, value)) return;
    } else if (slot2 < 0) {
        value = EvalExpression();
    } else if (p.CurrentKind() == tkCall) {
        value = CallFunction(&second);
    } else {
        RaiseError("Syntax");
    }
    if (errorCount_ != errors) return;
    if (!IsValue(value)) {
        RaiseError("Value expected");
        return;
    }
    Store(slot1, std::move(value));
    if (slot2 >= 0) Store(slot2, std::move(second));
}

bool TBasicManager::AppendsToItself(int32_t slot) const {
    const TBasicParser& p = *parser_;
    return variables_[static_cast<size_t>(slot)].type == vtString && p.CurrentKind() == tkIdentifier &&
           p.NextKind() == tkPlus && VariableSlot(p.CurrentValue()) == slot;
}

bool TBasicManager::AppendInPlace(int32_t slot, TVariable& value) {
    TBasicParser& p = *parser_;
    const int32_t errors = errorCount_;
    TVariable& target = variables_[static_cast<size_t>(slot)];
    // The terms are evaluated before the variable changes: a term may read the variable itself.
    std::string added;
    p.Advance();
    while (p.CurrentKind() == tkPlus) {
        p.Advance();
        const TVariable term = EvalProduct();
        if (term.type != vtString || target.text.size() + added.size() + term.text.size() > kMaxStringLength) {
            // Anything but a text that fits is summed the ordinary way from the text so far.
            if (!Afford(target.text.size() + added.size())) return true;
            TVariable left = Text(target.text + added);
            AddTextTerm(left, tkPlus, term);
            ContinueExpression(left);
            value = std::move(left);
            return false;
        }
        if (!Afford(term.text.size())) return true;
        added += term.text;
    }
    if (!EndsExpression(p.CurrentKind())) {
        if (!Afford(target.text.size() + added.size())) return true;
        value = Text(target.text + added);
        ContinueExpression(value);
        return false;
    }
    if (errorCount_ != errors || !FitsStored(0, added.size())) return true;
    target.text += added;
    variableBytes_ += added.size();
    return true;
}

void TBasicManager::ExecuteCallStatement() {
    TBasicParser& p = *parser_;
    if (p.CurrentHandler() == nullptr) {
        if (p.CurrentText().starts_with('@')) {
            CallSubroutine(-1, -1);
            return;
        }
        if (TBasArray* array = arrays_.Find(p.CurrentText())) {
            AssignArrayElement(*array);
            return;
        }
    }
    CallFunction();
    if (p.CurrentKind() == tkEquals) RaiseError("Functions cannot be assigned");
}

bool TBasicManager::Push(int32_t position, int32_t slot1, int32_t slot2) {
    if (returnDepth_ >= static_cast<int32_t>(stack_.size()) - 1) {
        RaiseError("Stack overflow");
        return false;
    }
    stack_[static_cast<size_t>(returnDepth_++)] = {position, slot1, slot2};
    return true;
}

void TBasicManager::CallSubroutine(int32_t slot1, int32_t slot2) {
    TBasicParser& p = *parser_;
    if (p.NextKind() == tkEquals) {
        RaiseError("Functions cannot be assigned");
        return;
    }
    if (p.CurrentValue() >= 0) {
        RaiseError("Unknown user subroutine");
        return;
    }
    const int32_t body = static_cast<int32_t>(-p.CurrentValue());
    if (!BindSubroutineArguments() || !Push(p.Position() + 1, slot1, slot2)) return;
    const TTokenKind after = p.NextKind();
    if (after == tkMinus || after == tkTimes || after == tkPlus || after == tkDivide) {
        RaiseError("User subroutines cannot be used in expressions");
        return;
    }
    p.SetPosition(body);
}

bool TBasicManager::BindSubroutineArguments() {
    TBasicParser& p = *parser_;
    const TLocalVariables* entry = nullptr;
    for (const TLocalVariables& candidate : subroutines_) {
        if (candidate.name.empty()) break;
        if (candidate.name == p.CurrentText()) {
            entry = &candidate;
            break;
        }
    }
    if (entry == nullptr) {
        RaiseError("Unknown user function");
        return false;
    }
    if (entry->parameterCount == 0) {
        if (p.NextKind() == tkCloseParen) p.Advance();
        return true;
    }
    p.Advance();
    if (p.CurrentKind() == tkCloseParen || p.CurrentKind() == tkNewline) {
        RaiseError("Missing subroutine parameters");
        return false;
    }
    // All arguments are evaluated before any parameter changes, so a recursive call can pass its
    // own parameters on.
    const int32_t errors = errorCount_;
    TVariable values[kMaxSubroutineParameters];
    int32_t count = 0;
    for (;;) {
        TVariable value = EvalExpression();
        if (count < kMaxSubroutineParameters) values[count] = std::move(value);
        ++count;
        if (p.CurrentKind() != tkComma) break;
        p.Advance();
    }
    if (p.CurrentKind() != tkCloseParen) {
        RaiseError("Syntax");
        return false;
    }
    if (count != entry->parameterCount) {
        RaiseError("Subroutine wrong number of parameters");
        return false;
    }
    if (errorCount_ != errors) return false;
    for (int32_t i = 0; i < count; ++i) Store(entry->parameters[i], std::move(values[i]));
    return true;
}

void TBasicManager::ExecuteGosub() {
    TBasicParser& p = *parser_;
    p.Advance();
    if (p.CurrentKind() != tkLabel || p.CurrentValue() <= 0) {
        RaiseError("GOSUB unknown label");
        return;
    }
    if (Push(p.Position() + 1, -1, -1)) p.SetPosition(static_cast<int32_t>(p.CurrentValue()));
}

void TBasicManager::ExecuteReturn() {
    TBasicParser& p = *parser_;
    if (returnDepth_ == 0) {
        RaiseError("RETURN without subroutine");
        return;
    }
    const TReturnRecord record = stack_[static_cast<size_t>(--returnDepth_)];
    p.Advance();
    switch (p.CurrentKind()) {
    case tkEndOfText: case tkColon: case tkNewline: case tkElse: case tkEnd: case tkEndIf: case tkEndWhile:
    case tkEndSub: case tkThen:
        break;
    default: {
        TVariable first = EvalExpression();
        if (record.slot1 >= 0) Store(record.slot1, std::move(first));
        if (p.CurrentKind() == tkComma) {
            p.Advance();
            TVariable second = EvalExpression();
            if (record.slot2 >= 0) Store(record.slot2, std::move(second));
        }
    }
    }
    p.SetPosition(record.position);
}

bool TBasicManager::EvalCondition(double& value) {
    TBasicParser& p = *parser_;
    if (const TNumericExpression* cached = statements_.Condition(p, p.Position());
        cached != nullptr && cached->Evaluate(variables_.data(), value)) {
        p.SetPosition(cached->End());
        return true;
    }
    const int32_t errors = errorCount_;
    value = EvalExpression().value;
    return errorCount_ == errors;
}

void TBasicManager::ExecuteIf() {
    TBasicParser& p = *parser_;
    p.Advance();
    double condition = 0.0;
    if (!EvalCondition(condition)) return;
    if (p.CurrentKind() != tkThen) {
        RaiseError("THEN expected");
        return;
    }
    if (condition != 0) return;
    if (p.NextKind() == tkNewline) {
        p.Advance();
        if (p.SkipIfBlock() == tkEndOfText) RaiseError("IF without ENDIF");
        else p.Advance();
        return;
    }
    if (!p.SkipToLineEndOrElse()) p.SkipToLineEnd();
    else_ = true;
}

void TBasicManager::ExecuteElse() {
    TBasicParser& p = *parser_;
    if (p.PreviousKind() != tkNewline) {
        p.SkipToLineEnd();
        return;
    }
    if (p.NextKind() != tkNewline) {
        RaiseError("Newline expected");
        return;
    }
    p.Advance();
    if (p.SkipIfBlock() == tkEndOfText) RaiseError("ELSE without ENDIF");
    else p.Advance();
}

void TBasicManager::ExecuteFor() {
    TBasicParser& p = *parser_;
    RaiseError("FOR syntax");
    p.Advance();
    if (p.CurrentKind() != tkIdentifier) return;
    const int32_t slot = VariableSlot(p.CurrentValue());
    p.Advance();
    if (p.CurrentKind() != tkEquals) return;
    p.Advance();
    // Each bound that is not a number is reported, unless it raised an error of its own.
    auto bound = [&](TVariable& value) {
        const int32_t errors = errorCount_;
        value = EvalExpression();
        if (errorCount_ == errors && value.type != vtNumber) RaiseError("Numeric expression expected");
    };
    TVariable start, limit, step = Number(1.0);
    bound(start);
    if (p.CurrentKind() != tkTo) return;
    p.Advance();
    bound(limit);
    if (p.CurrentKind() == tkStep) {
        p.Advance();
        bound(step);
    }
    Store(slot, Number(start.value));
    fors_[static_cast<size_t>(slot)] = {step.value, limit.value, p.Position()};
    RaiseError();
}

void TBasicManager::StepFor() {
    TBasicParser& p = *parser_;
    p.Advance();
    if (p.CurrentKind() != tkIdentifier) {
        RaiseError("Variable expected");
        return;
    }
    const size_t slot = static_cast<size_t>(VariableSlot(p.CurrentValue()));
    TForRecord& record = fors_[slot];
    if (record.position < 0) {
        RaiseError("NEXT without FOR");
        return;
    }
    TVariable& variable = variables_[slot];
    const double old = variable.type == vtNumber ? variable.value : 0.0;
    const double now = old + record.step;
    if (variable.text.empty()) {
        variable.value = now;
        variable.type = vtNumber;
    } else {
        Store(static_cast<int32_t>(slot), Number(now));
    }
    const bool goesOn = now > old ? now <= record.limit : now >= record.limit;
    if (goesOn) {
        p.SetPosition(record.position);
    } else {
        record.position = -1;
        p.Advance();
    }
}

void TBasicManager::ExecuteWhile() {
    TBasicParser& p = *parser_;
    p.Advance();
    double condition = 0.0;
    if (!EvalCondition(condition) || condition != 0) return;
    if (p.SkipToEndWhile()) p.Advance();
    else RaiseError("WHILE without ENDWHILE");
}

void TBasicManager::ExecuteEndWhile() {
    TBasicParser& p = *parser_;
    const int32_t start = statements_.WhileOf(p);
    if (start < 0) {
        RaiseError("ENDWHILE without WHILE");
        return;
    }
    p.SetPosition(start);
    p.Back();
}

void TBasicManager::ExecuteLoopExit(bool isBreak) {
    TBasicParser& p = *parser_;
    if (!p.SkipToLoopEnd()) {
        RaiseError(isBreak ? "BREAK without a loop" : "CONTINUE without a loop");
        return;
    }
    if (!isBreak) {
        p.Back();
        return;
    }
    if (p.CurrentKind() == tkNext) p.Advance();
    p.Advance();
}

void TBasicManager::ExecuteDim() {
    TBasicParser& p = *parser_;
    p.Advance();
    if (p.CurrentKind() == tkIdentifier) {
        DimWithValues();
        return;
    }
    if (p.CurrentKind() != tkCall || p.CurrentHandler() != nullptr) {
        RaiseError("DIM syntax");
        return;
    }
    const std::string name = p.CurrentText();
    p.Advance();
    const TVariable size = EvalPrimary();
    if (size.type != vtNumber || p.CurrentKind() != tkCloseParen) {
        RaiseError("DIM syntax");
        return;
    }
    arrays_.Dimension(name, ToInteger(size.value) + 1);
    p.Advance();
}

bool TBasicManager::Expect(TTokenKind kind, const char* error) {
    if (parser_->CurrentKind() != kind) {
        RaiseError(error);
        return false;
    }
    parser_->Advance();
    return true;
}

void TBasicManager::DimWithValues() {
    TBasicParser& p = *parser_;
    constexpr size_t kMaxInitialValues = 1000;
    const std::string name = p.CurrentText();
    p.Advance();
    if (!Expect(tkEquals, "Dim array with initial values, \"=\" was expected") ||
        !Expect(tkOpenBrace, "Array initial values, \"{\" was expected"))
        return;
    auto skipNewlines = [&] {
        while (p.CurrentKind() == tkNewline) p.Advance();
    };
    std::vector<TVariable> values;
    skipNewlines();
    while (p.CurrentKind() != tkCloseBracket) {
        const int32_t errors = errorCount_;
        TVariable value = EvalExpression();
        if (errorCount_ != errors) return;
        if (!IsValue(value) || values.size() == kMaxInitialValues) {
            RaiseError("Array initial values syntax error");
            return;
        }
        values.push_back(std::move(value));
        skipNewlines();
        if (p.CurrentKind() == tkCloseBracket) break;
        if (p.CurrentKind() != tkComma) {
            RaiseError("Array initial values syntax error");
            return;
        }
        p.Advance();
        skipNewlines();
    }
    p.Advance();
    uint64_t added = 0;
    for (const TVariable& value : values) added += value.text.size();
    const TBasArray* old = arrays_.Find(name);
    if (!FitsStored(old != nullptr ? old->TextBytes() : 0, added)) return;
    TBasArray& array = arrays_.Dimension(name, static_cast<int32_t>(values.size()));
    for (size_t i = 0; i < values.size(); ++i) array.Set(static_cast<int32_t>(i), std::move(values[i]));
}

void TBasicManager::AssignArrayElement(TBasArray& array) {
    TBasicParser& p = *parser_;
    const int32_t errors = errorCount_;
    p.Advance();
    const TVariable index = EvalExpression();
    if (errorCount_ != errors) return;
    if (index.type != vtNumber || p.CurrentKind() != tkCloseParen) {
        RaiseError("Invalid array index");
        return;
    }
    p.Advance();
    if (!Expect(tkEquals, "Array element, \"=\" was expected")) return;
    TVariable value = EvalExpression();
    if (errorCount_ != errors) return;
    const int32_t item = ToInteger(index.value);
    if (!FitsStored(array.TextBytesAt(item), value.text.size())) return;
    if (!array.Set(item, std::move(value))) RaiseError(array.BoundsText(item));
}

void TBasicManager::ExecuteInput() {
    TBasicParser& p = *parser_;
    p.Advance();
    if (p.CurrentKind() != tkIdentifier && p.CurrentKind() != tkString) {
        RaiseError("Variable expected");
        return;
    }
    std::string prompt = "?";
    if (p.NextKind() == tkComma) {
        prompt = p.CurrentText();
        if (p.CurrentKind() == tkIdentifier) {
            const TVariable& variable = variables_[static_cast<size_t>(VariableSlot(p.CurrentValue()))];
            if (variable.type == vtString) prompt = variable.text + " ?";
        }
        p.Advance();
        p.Advance();
    }
    if (p.CurrentKind() != tkIdentifier) {
        RaiseError("Variable expected");
        return;
    }
    const int32_t slot = VariableSlot(p.CurrentValue());
    const TVariable& target = variables_[static_cast<size_t>(slot)];
    const bool wantsText = target.type == vtString || p.CurrentText().find('$') != std::string::npos;
    std::string answer;
    if (!host_->InputText("INPUT", prompt, answer)) answer.clear();
    if (wantsText) {
        Store(slot, Text(std::move(answer)));
    } else {
        const size_t first = answer.find_first_not_of(" \t");
        const size_t last = answer.find_last_not_of(" \t");
        bool ok = false;
        const double value =
            first == std::string::npos ? 0.0 : TBasicParser::ParseNumber(answer.substr(first, last - first + 1), ok);
        if (!ok) {
            RaiseError("INPUT: number expected");
            return;
        }
        Store(slot, Number(value));
    }
    p.Advance();
}

void TBasicManager::ExecutePrint() {
    TBasicParser& p = *parser_;
    constexpr size_t kPrintZone = 17;
    ++PrintCount;
    p.Advance();
    std::string line = openLine_ && Output != nullptr && !Output->empty() ? Output->back() : std::string();
    if (EndsPrint(p.CurrentKind())) {
        OutputLine(line, false);
        return;
    }
    for (;;) {
        const int32_t errors = errorCount_;
        const TVariable item = EvalExpression();
        if (errorCount_ != errors) return;
        switch (item.type) {
        case vtNumber: line += FormatScriptNumber(item.value); break;
        case vtString:
            if (!Afford(item.text.size())) return;
            line += item.text;
            break;
        case vtBoolean: line += item.value != 0 ? "true" : "false"; break;
        default: RaiseError("PRINT syntax"); return;
        }
        if (p.CurrentKind() == tkComma) {
            line.append(kPrintZone - line.size() % kPrintZone, ' ');
        } else if (p.CurrentKind() == tkSemicolon) {
            line += ' ';
        } else {
            OutputLine(line, false);
            return;
        }
        p.Advance();
        // A trailing separator shows the line and keeps it open for the next PRINT.
        if (EndsPrint(p.CurrentKind())) {
            OutputLine(line, true);
            return;
        }
    }
}

// Expressions: each level calls the next tighter one.


// Counts one level of expression nesting for as long as it lives.
class TNesting {
public:
    explicit TNesting(int32_t& depth) : depth_(depth) { ++depth_; }
    ~TNesting() { --depth_; }
    TNesting(const TNesting&) = delete;
    TNesting& operator=(const TNesting&) = delete;

private:
    int32_t& depth_;
};

bool TBasicManager::Nest() {
    if (nesting_ <= kMaxNesting) return true;
    RaiseError("Stack overflow");
    errorsFinal_ = true;
    return false;
}

TVariable TBasicManager::ArithmeticFault() {
    RaiseError("Arithmetic overflow");
    return Number(0.0);
}

TVariable TBasicManager::EvalExpression() {
    TVariable value = EvalOr();
    if (!EndsExpression(parser_->CurrentKind())) RaiseError("Arithmetic operator expected");
    return value;
}

void TBasicManager::ContinueExpression(TVariable& first) {
    ContinueSum(first);
    if (IsComparison(parser_->CurrentKind())) ContinueComparison(first);
    ContinueAnd(first);
    ContinueOr(first);
    if (!EndsExpression(parser_->CurrentKind())) RaiseError("Arithmetic operator expected");
}

TVariable TBasicManager::EvalOr() {
    TVariable left = EvalAnd();
    ContinueOr(left);
    return left;
}

void TBasicManager::ContinueOr(TVariable& left) {
    while (parser_->CurrentKind() == tkOr) {
        parser_->Advance();
        const TVariable right = EvalAnd();
        left.value = left.value != 0 || right.value != 0 ? 1.0 : 0.0;
        left.type = right.type;
    }
}

TVariable TBasicManager::EvalAnd() {
    TVariable left = EvalComparison();
    ContinueAnd(left);
    return left;
}

void TBasicManager::ContinueAnd(TVariable& left) {
    while (parser_->CurrentKind() == tkAnd) {
        parser_->Advance();
        const TVariable right = EvalComparison();
        left.value *= right.value;
        left.type = right.type;
        if (!std::isfinite(left.value)) left = ArithmeticFault();
    }
}

TVariable TBasicManager::EvalComparison() {
    TBasicParser& p = *parser_;
    if (p.CurrentKind() == tkNot) {
        const TNesting nesting(nesting_);
        if (!Nest()) return Number(0.0);
        p.Advance();
        TVariable operand = EvalComparison();
        if (!IsNumeric(operand)) {
            RaiseError("NOT requires a boolean expression");
            return operand;
        }
        operand.value = operand.value == 0 ? 1.0 : 0.0;
        return operand;
    }
    TVariable left = EvalSum();
    if (IsComparison(p.CurrentKind())) ContinueComparison(left);
    return left;
}

void TBasicManager::ContinueComparison(TVariable& left) {
    TBasicParser& p = *parser_;
    const TTokenKind op = p.CurrentKind();
    p.Advance();
    const TVariable right = EvalSum();
    int order = 0;
    if (IsNumeric(left) && IsNumeric(right)) {
        double a = left.value, b = right.value;
        if (left.type == vtBoolean && right.type == vtNumber) b = b != 0 ? 1.0 : 0.0;
        if (right.type == vtBoolean && left.type == vtNumber) a = a != 0 ? 1.0 : 0.0;
        order = a < b ? -1 : a > b ? 1 : 0;
    } else if (left.type == vtString && right.type == vtString) {
        const int c = left.text.compare(right.text);
        order = c < 0 ? -1 : c > 0 ? 1 : 0;
    } else if (!EitherFailed(left, right)) {
        RaiseError("Comparing different types");
        left = Number(0.0);
        return;
    }
    bool result = false;
    switch (op) {
    case tkEquals: result = order == 0; break;
    case tkNotEqual: result = order != 0; break;
    case tkLess: result = order < 0; break;
    case tkLessEqual: result = order <= 0; break;
    case tkGreater: result = order > 0; break;
    default: result = order >= 0; break;
    }
    left = Number(result ? 1.0 : 0.0);
}

TVariable TBasicManager::EvalSum() {
    TVariable left = EvalProduct();
    ContinueSum(left);
    return left;
}

void TBasicManager::ContinueSum(TVariable& left) {
    TBasicParser& p = *parser_;
    for (;;) {
        const TTokenKind op = p.CurrentKind();
        if (op != tkPlus && op != tkMinus) return;
        p.Advance();
        const TVariable right = EvalProduct();
        if (IsNumeric(left) && IsNumeric(right)) {
            left = Number(op == tkPlus ? left.value + right.value : left.value - right.value);
            if (!std::isfinite(left.value)) left = ArithmeticFault();
        } else {
            AddTextTerm(left, op, right);
        }
    }
}

void TBasicManager::AddTextTerm(TVariable& left, TTokenKind op, const TVariable& right) {
    if (op == tkPlus && left.type == vtString && right.type == vtString) {
        if (left.text.size() + right.text.size() > kMaxStringLength) left = ArithmeticFault();
        else if (Afford(right.text.size())) left.text += right.text;
    } else if (op == tkMinus && left.type == vtString && IsNumeric(right)) {
        const double count = std::nearbyint(std::fmin(1000.0, std::fmax(0.0, right.value)));
        left.text.resize(left.text.size() - std::min(left.text.size(), static_cast<size_t>(count)));
    } else if (!EitherFailed(left, right)) {
        RaiseError("Different types in expression");
    }
}

TVariable TBasicManager::EvalProduct() {
    TBasicParser& p = *parser_;
    TVariable left = EvalPower();
    for (;;) {
        const TTokenKind op = p.CurrentKind();
        if (op != tkTimes && op != tkDivide && op != tkMod) return left;
        p.Advance();
        const TVariable right = EvalPower();
        if (!IsNumeric(left) || !IsNumeric(right)) {
            if (!EitherFailed(left, right)) RaiseError("Different types in expression");
            continue;
        }
        if (op != tkTimes && right.value == 0) {
            left = ArithmeticFault();
            continue;
        }
        left = Number(op == tkTimes ? left.value * right.value
                      : op == tkDivide ? left.value / right.value
                                       : std::fmod(left.value, right.value));
        if (!std::isfinite(left.value)) left = ArithmeticFault();
    }
}

TVariable TBasicManager::EvalPower() {
    TVariable base = EvalPrimary();
    if (parser_->CurrentKind() != tkPower) return base;
    const TNesting nesting(nesting_);
    if (!Nest()) return Number(0.0);
    parser_->Advance();
    const TVariable exponent = EvalPower();
    if (!IsNumeric(base) || !IsNumeric(exponent)) {
        if (!EitherFailed(base, exponent)) RaiseError("Different types in expression");
        return base;
    }
    const TVariable result = Number(std::pow(base.value, exponent.value));
    return std::isfinite(result.value) ? result : ArithmeticFault();
}

TVariable TBasicManager::EvalPrimary() {
    TBasicParser& p = *parser_;
    const TNesting nesting(nesting_);
    if (!Nest()) return Number(0.0);
    switch (p.CurrentKind()) {
    case tkNumber: {
        const TVariable value = Number(p.CurrentValue());
        p.Advance();
        return value;
    }
    case tkString: {
        TVariable value;
        value.type = vtString;
        value.text = p.CurrentText();
        p.Advance();
        return value;
    }
    case tkIdentifier: {
        const TVariable& variable = variables_[static_cast<size_t>(VariableSlot(p.CurrentValue()))];
        if (variable.type == vtUndefined) RaiseError("Undefined variable " + Quoted(p.CurrentText()));
        p.Advance();
        if (!Afford(variable.text.size())) return TVariable{};
        return variable;
    }
    case tkMinus: {
        p.Advance();
        TVariable value = EvalPrimary();
        if (!IsNumeric(value)) RaiseError("MINUS requires a numeric expression");
        else value = Number(-value.value);
        return value;
    }
    case tkOpenParen: {
        p.Advance();
        TVariable value = EvalExpression();
        if (p.CurrentKind() != tkCloseParen) RaiseError(") expected");
        else p.Advance();
        return value;
    }
    case tkCharIndex: return EvalIndexed(false);
    case tkLineIndex: return EvalIndexed(true);
    case tkCall: return CallFunction();
    default:
        RaiseError("Value expected");
        return TVariable{};
    }
}

TVariable TBasicManager::EvalIndexed(bool lines) {
    TBasicParser& p = *parser_;
    const TVariable& variable = variables_[static_cast<size_t>(VariableSlot(p.CurrentValue()))];
    if (variable.type != vtString) RaiseError("String expected");
    const std::string& text = variable.text;
    p.Advance();
    const TVariable index = EvalExpression();
    if (index.type != vtNumber) RaiseError("Numeric index expected");
    if (p.CurrentKind() != tkCloseBracket) RaiseError(lines ? "\"}\" expected" : "\"]\" expected");
    else p.Advance();
    TVariable result;
    result.type = vtString;
    const int32_t i = ToInteger(index.value);
    if (lines) {
        result.text = LineOf(text, i);
    } else if (i >= 1 && !text.empty()) {
        result.text = text[static_cast<size_t>(i - 1) % text.size()];
    }
    if (!Afford(result.text.size())) return TVariable{};
    return result;
}

bool TBasicManager::ParseArguments(std::vector<TVariable>& arguments, int32_t& signature) {
    TBasicParser& p = *parser_;
    uint32_t bits = 0;
    if (p.CurrentKind() != tkCloseParen) {
        for (;;) {
            TVariable value = EvalExpression();
            if (!IsValue(value)) {
                RaiseError("Wrong function parameter");
                return false;
            }
            bits = bits << 2 | (value.type == vtString ? sgString : sgNumber);
            arguments.push_back(std::move(value));
            if (p.CurrentKind() != tkComma || arguments.size() == kMaxArguments) break;
            p.Advance();
        }
    }
    signature = static_cast<int32_t>(bits);
    if (p.CurrentKind() != tkCloseParen) {
        RaiseError("Syntax");
        return false;
    }
    p.Advance();
    return true;
}

TVariable TBasicManager::CallFunction(TVariable* second) {
    TBasicParser& p = *parser_;
    if (p.CurrentKind() != tkCall) {
        RaiseError("Syntax");
        return TVariable{};
    }
    const std::string name = p.CurrentText();
    const TScriptFunction handler = p.CurrentHandler();
    if (handler == nullptr && name.starts_with('@')) {
        RaiseError("User subroutines (" + name + ") cannot be used in expressions");
        // Its arguments are not evaluated: nothing more of this line is reported.
        p.SkipToLineEnd();
        return Number(0.0);
    }
    const bool withParenthesis = handler == nullptr || p.CurrentValue() != 0.0;
    p.Advance();
    std::vector<TVariable> arguments;
    int32_t signature = 0;
    if (withParenthesis && !ParseArguments(arguments, signature)) return TVariable{};
    if (handler == nullptr) {
        TBasArray* array = arrays_.Find(name);
        if (array == nullptr) {
            RaiseError("Unknown function " + Quoted(name));
            return TVariable{};
        }
        if (signature != sgNumber) {
            RaiseError("Wrong index in array " + Quoted(name));
            return TVariable{};
        }
        TVariable item = array->Get(ToInteger(arguments[0].value));
        if (!Afford(item.text.size())) return TVariable{};
        if (item.type == vtUndefined) RaiseError(item.text);
        else if (item.type == vtNoValue) RaiseError("Array value not initialized");
        return item;
    }
    TFParam param;
    for (size_t i = 0; i < arguments.size(); ++i) param.args[i] = &arguments[i];
    param.signature = signature;
    param.pauseMs = PauseMs;
    param.runState = RunState;
    param.host = host_;
    bool fault = false;
    try {
        handler(param);
    } catch (const std::bad_alloc&) {
        throw; // the statement's memory error, not the function's
    } catch (const std::exception&) {
        fault = true;
    }
    RunState = param.runState;
    PauseMs = param.pauseMs;
    if (fault || (param.result.type == vtNumber && !std::isfinite(param.result.value)) ||
        (param.result2.type == vtNumber && !std::isfinite(param.result2.value)))
        return ArithmeticFault();
    if (!Afford(param.result.text.size() + param.result2.text.size())) return TVariable{};
    if (param.result.type == vtUndefined)
        RaiseError(!param.errorText.empty() ? param.errorText : "Wrong parameters in function " + Quoted(name));
    if (second != nullptr) *second = std::move(param.result2);
    return std::move(param.result);
}
