#include "plugin/script/uStatementCache.h"

#include <algorithm>

void TStatementCache::Clear() {
    std::fill(index_.begin(), index_.end(), 0);
    assignments_.clear();
}

const TNumericAssignment* TStatementCache::ReadAssignment(const TBasicParser& parser, int32_t position) {
    int32_t& entry = index_[static_cast<size_t>(position)];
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
