#pragma once
// The parsed form of the statements a run has met, kept by position: a jump finds the form of the
// statement it lands on, and a new script starts empty.
#include "plugin/script/uBasicParser.h"
#include "plugin/script/uNumericExpression.h"

#include <cstdint>
#include <vector>

// variable = expression of numbers.
struct TNumericAssignment {
    int32_t slot = 0;
    TNumericExpression value;
};

class TStatementCache {
public:
    TStatementCache()
        : assignmentIndex_(kTokenTableSize), conditionIndex_(kTokenTableSize), whileIndex_(kTokenTableSize) {}

    void Clear();
    // The assignment whose variable token is at `position`, read on the first visit; null when the
    // statement is of another form. Valid until the next call.
    const TNumericAssignment* Assignment(const TBasicParser& parser, int32_t position) {
        const int32_t entry = assignmentIndex_[static_cast<size_t>(position)];
        if (entry > 0) return &assignments_[static_cast<size_t>(entry - 1)];
        return entry < 0 ? nullptr : ReadAssignment(parser, position);
    }
    // The expression of numbers that starts at `position`, as IF and WHILE test it; null when
    // it holds anything else. Valid until the next call.
    const TNumericExpression* Condition(const TBasicParser& parser, int32_t position) {
        const int32_t entry = conditionIndex_[static_cast<size_t>(position)];
        if (entry > 0) return &conditions_[static_cast<size_t>(entry - 1)];
        return entry < 0 ? nullptr : ReadCondition(parser, position);
    }

    // The position of the WHILE that the ENDWHILE at the cursor closes, or -1; the cursor stays.
    int32_t WhileOf(TBasicParser& parser);

private:
    const TNumericAssignment* ReadAssignment(const TBasicParser& parser, int32_t position);
    const TNumericExpression* ReadCondition(const TBasicParser& parser, int32_t position);

    // Per position: 0 not read yet, -1 of another form, else 1 + the entry.
    std::vector<int32_t> assignmentIndex_, conditionIndex_, whileIndex_;
    std::vector<TNumericAssignment> assignments_;
    std::vector<TNumericExpression> conditions_;
};
