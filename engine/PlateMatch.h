#pragma once
// Plate matching: solves an image astrometrically from the plate-solving catalogue. A grid of
// candidate field centres about a given position is searched; the catalogue stars of each
// candidate are matched by pattern against the brightest measured stars of the image, and the
// best match so far is fitted into the image's solution; at the end the solution of the best
// match is refitted from the well-measured stars that answer its catalogue stars.
#include "engine/PlateSolveDb.h"

class TPatternFinder;
class TQImage;
class TStarList;

// What plate matching needs of a document: its star list, where the catalogue stars of the best
// candidate are shown, and a redraw of its image window.
class TPlateMatchDocument {
public:
    virtual ~TPlateMatchDocument() = default;
    virtual TStarList& Stars() = 0;
    virtual void RedrawView() = 0;
};

// The best pattern score of the image stars (reference set, about the image centre) against the
// catalogue stars (target set, keyed by magnitude * 10, tagged with their position).
float PlateMatchScore(const TStarList& imageStars, const TStarList& catalogStars, int imageWidth,
                      TPatternFinder& finder, double sizeErrorRel, double rotationError, int imageStarCount,
                      int imageHeight);

// Fills the chart image with 0 and marks each catalogue star at (1.5 width / 2 + Xc,
// 1.5 height / 2 + Yc) of the image's size with (5 - Mag) * 1000.
void DrawCatalogStars(TQImage& chart, const TQImage& image, const TStarList& catalogStars);

// What a search saw, so that a failure can say why.
struct TPlateMatchReport {
    bool CatalogLoaded = false;
    int ImageStars = 0;     // stars measured in the image
    int Candidates = 0;     // field centres searched
    int CatalogFewest = 0;  // catalogue stars of the poorest and the richest searched field
    int CatalogMost = 0;    // (each queried at 1.5 times the image's field)
    int32_t MagLimit10 = 0; // the catalogue's magnitude limit for those fields, tenths
    double BestScore = 0;   // the best pattern score of any candidate
    bool Stopped = false;   // the progress callback stopped the search
};

// Field width and the ranges in degrees, sizeErrorRel relative (at most 1), rotation error in
// degrees. True when a solution was fitted into the image (AstroValid set); score gets the best
// pattern score, 0 when nothing was found. False without a catalogue or with three image stars or
// fewer. Throws std::invalid_argument("sizeErrorRel") for a size error above 1. With progress the
// program-wide progress callback sees each candidate declination and may stop the search. A
// report, when given, gets what the search saw.
bool MatchPlateCenter(TQImage& image, TQImage* chart, TPlateMatchDocument* document, double fieldWidth,
                      double sizeErrorRel, double rotationError, double pixelRatio, bool flipped, double ra,
                      double dec, double raRange, double decRange, double minScore, bool progress, double& score,
                      TPlateMatchReport* report = nullptr);
