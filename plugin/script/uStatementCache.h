#pragma once
// The parsed form of the statements a run has met, kept by the position of each statement's first
// token: a jump finds the form of the statement it lands on, and a new script starts empty.
#include "plugin/script/uBasicParser.h"
#include "plugin/script/uNumericExpression.h"

#include <cstdint>
#include <vector>

// variable = arithmetic expression.
struct TNumericAssignment {
    int32_t slot = 0;
    TNumericExpression value;
};

class TStatementCache {
public:
    TStatementCache() : index_(kTokenTableSize) {}

    void Clear();
    // The assignment whose variable token is at `position`, read on the first visit; null when the
    // statement is of another form. Valid until the next call.
    const TNumericAssignment* Assignment(const TBasicParser& parser, int32_t position) {
        const int32_t entry = index_[static_cast<size_t>(position)];
        if (entry > 0) return &assignments_[static_cast<size_t>(entry - 1)];
        return entry < 0 ? nullptr : ReadAssignment(parser, position);
    }

private:
    const TNumericAssignment* ReadAssignment(const TBasicParser& parser, int32_t position);

    std::vector<int32_t> index_; // per position: 0 not read yet, -1 another form, else 1 + the entry
    std::vector<TNumericAssignment> assignments_;
};
