#pragma once
// The built-in table of the formula compiler: signatures (lower case, "@", one "n" per argument)
// and their routines.
#include "engine/mth_comp.h"

struct TMathEntry {
    const char* Signature;
    TMathRoutine Routine;
};

// Index of a lower-case signature in the table, -1 when it is not there.
int FindMathEntry(const std::string& signature);
const TMathEntry& MathEntry(int index);
