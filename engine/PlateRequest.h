#pragma once
// The plate request of the plug-in host: nine single-precision values in the plug-in's buffer,
// turned into a plate-matching run on the active document's image.
#include <cstddef>
#include <cstdint>
#include <type_traits>

class TPlateMatchDocument;
class TQImage;
struct TPlateSolveOptions;

struct TPlateRequest {
    float FieldWidthArcmin;  // 1e-6 or less: the plate-solve options give width and both errors
    float SizeErrorPercent;
    float RotationError;     // degrees
    float Ra;                // centre, degrees
    float Dec;
    float RaRange;           // degrees; 1e-6 or less: both ranges are 2
    float DecRange;
    float MinScore;
    float Unused;
};
static_assert(sizeof(TPlateRequest) == 9 * sizeof(float));
static_assert(std::is_standard_layout_v<TPlateRequest> && std::is_trivially_copyable_v<TPlateRequest>);
static_assert(offsetof(TPlateRequest, Ra) == 12 && offsetof(TPlateRequest, MinScore) == 28 &&
              offsetof(TPlateRequest, Unused) == 32);

// The arguments of MatchPlateCenter that a request gives.
struct TPlateRequestArguments {
    double FieldWidth = 0;   // degrees
    double SizeErrorRel = 0;
    double RotationError = 0;
    double Ra = 0;
    double Dec = 0;
    double RaRange = 0;
    double DecRange = 0;
    double MinScore = 0;
};

// The request's rules: option values for a missing field width, ranges of 2 for a missing range,
// a minimum score of at least 4 and a size error of at least 1 %. False when the request cannot
// reach the solver: a value that is not finite (the unused one too) or a size error above 100 %.
bool PreparePlateRequest(const TPlateRequest& request, const TPlateSolveOptions& options,
                         TPlateRequestArguments& arguments);
// 1 when a solution was fitted into the image (the document is redrawn then), else 0. Never
// throws, as it answers through a C callback.
int32_t AnswerPlateRequest(const TPlateRequest& request, const TPlateSolveOptions& options, TQImage& image,
                           TPlateMatchDocument* document);
