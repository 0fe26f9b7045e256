#pragma once
// One number field of a question: limits, proposal, step, whole numbers unless fractions.
struct TAskField {
    double Lower = 0;
    double Upper = 0;
    double Value = 0;
    double Step = 1;
    bool Fractions = true;
};
