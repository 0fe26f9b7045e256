#pragma once
// The number questions of the catalogue, shared by the questions and by the check of a record's
// parameters before it is applied.
#include "engine/uFilMan.h"

#include <array>
#include <string>

struct TNumberQuestion {
    // Fields asked: 1, 2 or 3; 0 for a code without a number question.
    int Count = 0;
    std::string Caption;
    std::string Unit;
    std::array<TAskField, 3> Fields{};
    // The parameter each field is stored in (0 = P1), and the factor it is stored with.
    std::array<int, 3> Param{0, 1, 2};
    std::array<double, 3> Scale{1, 1, 1};
    bool Recall = false;
};

// The question of the record's code from its working values; the image gives the saturation
// proposal and the rotation centre, recallRowColumn is the recall of the row and column questions.
TNumberQuestion NumberQuestion(const TFilterManager& record, const TQImage* image, bool hasRectangle,
                               bool recallRowColumn);

// False when a parameter that the record's code uses is outside what its question can give
// (a record from a damaged macro file); codes without a question pass.
bool ParamsAllowed(const TFilterManager& record);
