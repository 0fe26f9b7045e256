#include "plugin/script/uStatementCache.h"

#include <algorithm>

void TStatementCache::Clear() {
    std::fill(assignmentIndex_.begin(), assignmentIndex_.end(), 0);
    std::fill(conditionIndex_.begin(), conditionIndex_.end(), 0);
    std::fill(whileIndex_.begin(), whileIndex_.end(), 0);
    assignments_.clear();
    conditions_.clear();
}

const TNumericAssignment* TStatementCache::ReadAssignment(const TBasicParser& parser, int32_t position) {
    int32_t& entry = assignmentIndex_[static_cast<size_t>(position)];
    entry = -1;
    const TScriptToken& variable = parser.Token(position);
    if (variable.kind != tkIdentifier || parser.Token(position + 1).kind != tkEquals) return nullptr;
    TNumericAssignment assignment;
    assignment.slot = VariableSlot(variable.value);
    if (!assignment.value.Compile(parser, position + 2)) return nullptr;
    assignments_.push_back(std::move(assignment));
    entry = static_cast<int32_t>(assignments_.size());
    return &assignments_.back();
}

const TNumericExpression* TStatementCache::ReadCondition(const TBasicParser& parser, int32_t position) {
    int32_t& entry = conditionIndex_[static_cast<size_t>(position)];
    entry = -1;
    TNumericExpression condition;
    if (!condition.Compile(parser, position)) return nullptr;
    conditions_.push_back(std::move(condition));
    entry = static_cast<int32_t>(conditions_.size());
    return &conditions_.back();
}

int32_t TStatementCache::WhileOf(TBasicParser& parser) {
    const int32_t position = parser.Position();
    int32_t& entry = whileIndex_[static_cast<size_t>(position)];
    if (entry == 0) {
        entry = parser.BackToWhile() ? parser.Position() + 1 : -1;
        parser.SetPosition(position);
    }
    return entry < 0 ? -1 : entry - 1;
}
