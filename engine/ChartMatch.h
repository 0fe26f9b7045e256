#pragma once
// Identifies image stars with the stars of a star chart by triangles: three image stars are laid
// onto three chart stars by an affine map, and the map that lands the most image stars on chart
// stars wins.
class TStarList;

// x' = A x + B y + C, y' = D x + E y + F.
struct TAffineMap {
    double A = 0, B = 0, C = 0, D = 0, E = 0, F = 0;
};

// The map taking (x[i], y[i]) to (u[i], v[i]); false when the three source points lie on a line.
bool AffineFromThreePoints(const double (&x)[3], const double (&y)[3], const double (&u)[3], const double (&v)[3],
                           TAffineMap& map);
// The next triple of star indices below count: every combination in lexicographic order, each in
// its six orders (i, j, k), (i, k, j), (j, i, k), (j, k, i), (k, i, j), (k, j, i). Starting from
// and ending with (0, 0, 0).
void NextTriangle(int count, int& i, int& j, int& k);

// Image stars (centroids Xc, Yc) against chart stars (X, Y). On success the map is stored in the
// image list's A..F and every image star that lands within tolerance pixels of a chart star takes
// its Ra, Dec and Mag with HasCoords, HasMag, FlagA and FlagP. False for 4 image stars or fewer,
// or when no map beats the needed score; FlagA and FlagP of all image stars are cleared first.
bool AutoMatchChartStars(TStarList& image, const TStarList& chart, int tolerance);
