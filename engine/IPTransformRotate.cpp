/*
 * Moves, turns, scales and unrolls images. Apart from the quarter turn, which copies pixels, and
 * the shift, which the plane does itself, the functions go through the target pixels and fetch
 * each from the place in the source that it maps back to. Plane functions do the resampling and
 * image functions apply them to the planes. Where a solution is to follow, it is copied to the
 * target first and then given the same target-to-source move as the pixels.
 */
#include "engine/IPTransform.h"

#include "engine/IPAffineResample.h"
#include "engine/IPBilinear.h"

#include "core/ImaColor.h"
#include "core/LibNumeric.h"
#include "core/LibThreads.h"

#include <cmath>
#include <numbers>

namespace {

// Runs body on the planes of the target that the source can feed: the red and blue ones only
// when both are colour.
template <class Body> void ForPlanePairs(TQImage& target, const TQImage& source, const Body& body) {
    body(target.Plane1(), source.Plane1());
    if (target.IsColor() && source.IsColor()) {
        body(target.RedPlane(), source.RedPlane());
        body(target.BluePlane(), source.BluePlane());
    }
}

// The source's properties and solution go to the target, which then receives the solution's
// move; nothing without a solution.
template <class Move> void MoveSolution(TQImage& target, const TQImage& source, const Move& move) {
    if (!source.AstroValid) return;
    source.CopyPropertiesTo(target, true, true, true);
    // Must follow the copy, since it alters the solution that the target has just received.
    move();
    target.AstroValid = true;
}

} // namespace

// Target pixel (x, y) takes the source value at (a*x + b*y + tx, a*y - b*x + ty). With a = 1, b =
// 0 and tx = 3, column 0 shows source column 3, so the picture moves left; a = 2 shows it at half
// size.
void RotoTranScalePlane(TBWImage& target, const TBWImage& source, float tx, float ty, float b, float a) {
    const int width = target.Width();
    for (int y = 0; y < target.Height(); ++y) {
        float* row = target.PixelAddr(0, y);
        // The parts that depend on y alone, worked out once a row and in double so that large
        // coordinates keep their fractions.
        const double rx = double{b} * y + tx, ry = double{a} * y + ty;
        for (int x = 0; x < width; ++x) row[x] = BilinearAt(source, double{a} * x + rx, ry - double{b} * x);
    }
}

void RotoTranScale(TQImage& target, const TQImage& source, bool moveSolution, float tx, float ty, float b, float a) {
    const bool colour = target.IsColor() && source.IsColor();
    TSyncRGB rgb(target.UseThreads());
    rgb.Run(colour, [&](int plane) { RotoTranScalePlane(*target.Plane(plane), *source.Plane(plane), tx, ty, b, a); });
    if (moveSolution) MoveSolution(target, source, [&] { target.TransformSolutionCS(tx, ty, b, a); });
}

// Turns by an angle in degrees so that source point (cx, cy) lands on target point (ox, oy). The
// offsets passed on are (cx, cy) minus the turned (ox, oy), which makes (ox, oy) fetch exactly
// (cx, cy).
void RotateByPixBW(TBWImage& target, const TBWImage& source, double cx, double cy, double angle) {
    const double c = std::cos(angle * kDegree), s = std::sin(angle * kDegree);
    const bool same = target.SameSize(source);
    // With equal sizes the pivot stays where it is; otherwise it goes to the centre of the target.
    const double ox = same ? cx : (target.Width() - 1) / 2.0;
    const double oy = same ? cy : (target.Height() - 1) / 2.0;
    AffineResample(target, source, c, s, cx - c * ox - s * oy, -s, c, cy + s * ox - c * oy);
}

// Takes radians, unlike the image functions, and points as row before column: a1, a2 is the pivot
// in the target, b1, b2 in the source. The result is the turned target pivot minus the source
// pivot, so its negative is the shift from target to source. At angle 0 with a2 = 50 and b2 = 30,
// ox is 20.
void RotationSolutionOffset(double& ox, double& oy, double angle, double a1, double a2, double b1, double b2) {
    const double c = std::cos(angle), s = std::sin(angle);
    ox = (a2 * c + a1 * s) - b2;
    oy = (-a2 * s + a1 * c) - b1;
}

void RotateImageAbout(TQImage& target, const TQImage& source, bool moveSolution, double cx, double cy, double angle) {
    ForPlanePairs(target, source, [&](TBWImage& to, const TBWImage& from) { RotateByPixBW(to, from, cx, cy, angle); });
    if (source.IsMasked()) {
        TQMask& mask = target.GetMask();
        // The mask takes the target's size, which may differ from the source's, before it is
        // filled.
        mask.SetSize(target.GetWidth(), target.GetHeight());
        mask.RotateFrom(source.GetMask(), cx, cy, angle);
        mask.UpdateBounds();
    }
    if (!moveSolution) return;
    // The pivots follow the same rule as in RotateByPixBW. If the two differed, the solution would
    // no longer fit the pixels.
    const bool same = target.SameSizeAs(source, false);
    const double a1 = same ? cy : (target.GetHeight() - 1) / 2.0, a2 = same ? cx : (target.GetWidth() - 1) / 2.0;
    const double b1 = same ? cy : (source.GetHeight() - 1) / 2.0, b2 = same ? cx : (source.GetWidth() - 1) / 2.0;
    const double radians = angle * kDegree;
    double ox = 0, oy = 0;
    RotationSolutionOffset(ox, oy, radians, a1, a2, b1, b2);
    MoveSolution(target, source, [&] { target.TransformSolution(radians, -ox, -oy); });
}

// Turns about the centre of the source. In a target of another size, such as one from
// RotatedImageSize, that centre lands in the middle.
void RotateImage(TQImage& target, const TQImage& source, bool moveSolution, double angle) {
    RotateImageAbout(target, source, moveSolution, (source.GetWidth() - 1) / 2.0, (source.GetHeight() - 1) / 2.0,
                     angle);
}

// Sides of the box around the turned picture. The larger of |u + v| and |u - v| equals |u| + |v|,
// whatever the signs of sine and cosine. For 100 by 50 at 30 degrees this gives 112 by 93.
void RotatedImageSize(int32_t& w2, int32_t& h2, double width, double height, double angle) {
    const double c = std::cos(angle * kDegree), s = std::sin(angle * kDegree);
    auto size = [](double u, double v) {
        return static_cast<int32_t>(std::max(std::fabs(std::nearbyint(u + v)), std::fabs(std::nearbyint(u - v))));
    };
    w2 = size(width * c, height * s);
    h2 = size(-width * s, height * c);
}

void ShiftFast(TQImage& image, bool integerOnly, bool moveSolution, float dx, float dy) {
    TSyncRGB rgb(image.UseThreads());
    rgb.Run(image.IsColor(), [&](int plane) { image.Plane(plane)->Shift(integerOnly, dx, dy); });
    if (!moveSolution || !image.AstroValid) return;
    // An integral shift moves the pixels by the rounded amounts, and so must the solution.
    const double mx = integerOnly ? static_cast<double>(SafeRound(dx)) : dx;
    const double my = integerOnly ? static_cast<double>(SafeRound(dy)) : dy;
    // Negative because the solution takes the way back: after a shift by dx, target column x holds
    // what was at x - dx.
    image.TransformSolution(0, -mx, -my);
}

void Rotate90(TQImage& target, const TQImage& source, bool counterClockwise, bool moveSolution) {
    const int w = target.GetWidth(), h = target.GetHeight();
    // The target must already have the sides exchanged; otherwise nothing is done.
    if (w != source.GetHeight() || h != source.GetWidth()) return;
    for (int j = 0; j < source.GetHeight(); ++j)
        for (int i = 0; i < source.GetWidth(); ++i) {
            // A source of 3 by 2 goes to a target of 2 by 3: pixel (0, 0) lands on (1, 0)
            // counter-clockwise and on (0, 2) clockwise.
            if (counterClockwise)
                source.CopyPixelTo(target, i, j, w - 1 - j, i);
            else
                source.CopyPixelTo(target, i, j, j, h - 1 - i);
        }
    if (source.IsMasked()) {
        target.GetMask().Rotate90From(source.GetMask(), counterClockwise);
        target.GetMask().UpdateBounds();
    }
    if (!moveSolution) return;
    // The moves are the inverses of the pixel copies above: counter-clockwise, target (x, y) comes
    // from source (y, w - 1 - x), clockwise from (h - 1 - y, x).
    MoveSolution(target, source, [&] {
        if (counterClockwise)
            target.TransformSolution(std::numbers::pi / 2, 0, w - 1);
        else
            target.TransformSolution(-std::numbers::pi / 2, h - 1, 0);
    });
}

// Unrolls the source about (cx, cy): a column is a direction, a row the radius in pixels. Column
// width / 4 looks along 90 degrees, and row 0 repeats the centre value.
void RectToPolBW(TBWImage& target, const TBWImage& source, float cx, float cy) {
    const int width = target.Width(), height = target.Height();
    // Split by columns, as the sine and cosine hold for a whole column.
    ParallelForBands(width, [&](int begin, int end) {
        for (int c = begin; c < end; ++c) {
            const double theta = c * 2 * std::numbers::pi / width;
            const double dx = std::cos(theta), dy = std::sin(theta);
            for (int r = 0; r < height; ++r) *target.PixelAddr(c, r) = BilinearAt(source, cx + r * dx, cy + r * dy);
        }
    });
}

void RectToPol(TQImage& target, const TQImage& source, int32_t cx, int32_t cy) {
    ForPlanePairs(target, source, [&](TBWImage& to, const TBWImage& from) {
        RectToPolBW(to, from, static_cast<float>(cx), static_cast<float>(cy));
    });
}

// Rolls a polar picture up again about the middle of the target: the angle of a pixel gives the
// source column, its distance from the middle the source row.
void PolToRectBW(TBWImage& target, const TBWImage& source) {
    const int width = target.Width();
    const double ox = width / 2.0, oy = target.Height() / 2.0;
    const double columnsPerRadian = (source.Width() - 1) / (2 * std::numbers::pi);
    ParallelForBands(target.Height(), [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            float* row = target.PixelAddr(0, y);
            const double dy = y - oy;
            for (int x = 0; x < width; ++x) {
                const double dx = x - ox;
                double theta = std::atan2(dy, dx);
                // atan2 answers -pi..pi, and a negative angle would give a column left of the
                // picture: -pi/2 becomes 3*pi/2.
                if (theta < 0) theta += 2 * std::numbers::pi;
                row[x] = BilinearAt(source, theta * columnsPerRadian, std::sqrt(dx * dx + dy * dy));
            }
        }
    });
}

void PolToRect(TQImage& target, const TQImage& source) {
    ForPlanePairs(target, source, [](TBWImage& to, const TBWImage& from) { PolToRectBW(to, from); });
}

bool SolveThreePointAffine(const double rx[3], const double ry[3], const double sx[3], const double sy[3],
                           double& m00, double& m01, double& t0, double& m10, double& m11, double& t1) {
    // Cramer's rule on the differences to the first point: only a triangle of no area, that is
    // collinear points, has no solution.
    const double ax = rx[1] - rx[0], ay = ry[1] - ry[0], bx = rx[2] - rx[0], by = ry[2] - ry[0];
    const double det = ax * by - bx * ay;
    const double size = std::fmax(std::fabs(ax) + std::fabs(ay), std::fabs(bx) + std::fabs(by));
    // The limit grows with the triangle, so the test does not depend on its scale: for sides of
    // 100 it is 1e-8. Coinciding points and NaN fail the comparison too.
    if (!(std::fabs(det) > 1e-12 * size * size)) return false;
    // Finds one source coordinate as m0*x + m1*y + t. For reference points (0,0), (10,0), (0,10)
    // and values 5, 25, 5 it gives u = 20, v = 0, det = 100, hence m0 = 2, m1 = 0, t = 5.
    auto solve = [&](const double s[3], double& m0, double& m1, double& t) {
        const double u = s[1] - s[0], v = s[2] - s[0];
        m0 = (u * by - v * ay) / det;
        m1 = (ax * v - bx * u) / det;
        t = s[0] - m0 * rx[0] - m1 * ry[0];
    };
    solve(sx, m00, m01, t0);
    solve(sy, m10, m11, t1);
    return true;
}

void CoregisterBW(TBWImage& target, const TBWImage& source, float m00, float m01, float t0, float m10, float m11,
                  float t1) {
    AffineResample(target, source, m00, m01, t0, m10, m11, t1);
}

// The r points lie in the target and the s points in the source, pair by pair. For collinear
// points it answers false before any pixel is touched.
bool Coregister(TQImage& target, const TQImage& source, double rx0, double rx1, double rx2, double ry0, double ry1,
                double ry2, double sx0, double sx1, double sx2, double sy0, double sy1, double sy2) {
    const double rx[3] = {rx0, rx1, rx2}, ry[3] = {ry0, ry1, ry2}, sx[3] = {sx0, sx1, sx2}, sy[3] = {sy0, sy1, sy2};
    double m[6] = {};
    if (!SolveThreePointAffine(rx, ry, sx, sy, m[0], m[1], m[2], m[3], m[4], m[5])) return false;
    float f[6];
    // Solved in double and narrowed only here, so that rounding does not disturb the differences
    // and the determinant.
    for (int i = 0; i < 6; ++i) f[i] = static_cast<float>(m[i]);
    CoregisterBW(target.Plane1(), source.Plane1(), f[0], f[1], f[2], f[3], f[4], f[5]);
    if (target.IsColor()) {
        CoregisterBW(target.RedPlane(), source.RedPlane(), f[0], f[1], f[2], f[3], f[4], f[5]);
        CoregisterBW(target.BluePlane(), source.BluePlane(), f[0], f[1], f[2], f[3], f[4], f[5]);
    }
    return true;
}
