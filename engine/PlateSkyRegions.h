#pragma once
// The sky regions a plate search goes through: the search box (or the whole sky) cut into regions
// small enough for one tangent plane each, every region widened by a margin so that any field
// whose centre lies in the box lies wholly within some region.
#include <vector>

struct TSkyRegion {
    double Ra = 0;        // the tangent point, degrees
    double Dec = 0;
    double HalfWidth = 0; // the catalogue box: right ascension within HalfWidth of Ra (180: all)
    double DecLow = 0;
    double DecHigh = 0;
    double Area = 0;      // square degrees of the box
};

// Regions of about core degrees covering right ascensions within raRange / 2 of ra (in degrees of
// right ascension; 360 for the whole circle) and declinations within decRange / 2 of dec, each
// widened by margin degrees; a region touching a pole is a cap about it. Nearest to (ra, dec) first.
std::vector<TSkyRegion> PlateSearchRegions(double ra, double dec, double raRange, double decRange, double core,
                                           double margin);
