/*
 * Reads a FITS header's celestial coordinate system and converts between pixels and sky positions
 * for several map projections and three sky frames. A pixel passes through the CD matrix to plane
 * coordinates, through the projection to native spherical ones, and through a rotation about the
 * native pole to longitude and latitude; the way back inverts these steps in reverse order.
 * ReadWcsSky must have returned Projected first, because it checks the matrix and derives the pole
 * the rotations use. WcsLinearSolution approximates the whole chain by a linear solution when that
 * is accurate enough. Angles are in degrees except where a conversion to radians is written out.
 */
#include "core/ImaWcsSky.h"

#include "core/ImaColor.h"
#include "core/ImaGridFit.h"
#include "core/LibNumeric.h"
#include "core/LibStrings.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>

namespace {
constexpr double kR0 = 1 / kDegree; // degrees per radian: the projections' sphere radius
// The largest departure of the linear solution from the world coordinates, in pixels.
constexpr double kMaxFitPixels = 1;

double SinD(double a) { return std::sin(a * kDegree); }
double CosD(double a) { return std::cos(a * kDegree); }
double Atan2D(double y, double x) { return std::atan2(y, x) * kR0; }
double AsinD(double v) { return std::asin(std::clamp(v, -1.0, 1.0)) * kR0; }

struct TProjectionName {
    const char* Code;
    TWcsProjection Projection;
};
constexpr TProjectionName kProjections[] = {
    {"TAN", TWcsProjection::Tan}, {"SIN", TWcsProjection::Sin}, {"ARC", TWcsProjection::Arc},
    {"STG", TWcsProjection::Stg}, {"ZEA", TWcsProjection::Zea}, {"CAR", TWcsProjection::Car},
    {"MER", TWcsProjection::Mer}, {"CEA", TWcsProjection::Cea}, {"SFL", TWcsProjection::Sfl},
    {"GLS", TWcsProjection::Sfl}, {"AIT", TWcsProjection::Ait},
};

// Relies on the order of the enumerators: the zenithal projections must come first and end with
// Zea, or both conversions take the wrong branch.
bool Zenithal(TWcsProjection p) { return p <= TWcsProjection::Zea; }

// The native latitude of the reference point: the pole for zenithal projections, the equator
// for the others.
double Theta0(TWcsProjection p) { return Zenithal(p) ? 90 : 0; }

// "GLON-CAR" gives the axis "GLON" and the code "CAR", "DEC--TAN" the axis "DEC-"; a bare
// "GLON" has no projection code.
struct TAxisName {
    std::string Axis, Code;
};
// Position 4 is the separator and is skipped. "RA---TAN" gives "RA--" and "TAN", and anything
// after the eighth character is ignored, so "RA---TAN-SIP" gives the same pair.
TAxisName SplitAxisName(const std::string& ctype) {
    const std::string t = UpperCaseAscii(TrimText(ctype));
    TAxisName name{t.substr(0, 4), {}};
    if (t.size() >= 8) name.Code = t.substr(5, 3);
    return name;
}

// A missing key leaves value as it was, so callers store the default first and may ignore the
// result.
bool ReadOptionalReal(const TFitsStrings& header, const char* key, double& value) {
    bool exists = false;
    const double v = GetFitsReal(header, key, exists);
    if (exists) value = v;
    return exists;
}

// Intermediate world coordinates (degrees) to native spherical (phi, theta); false off the map.
bool PlaneToNative(const TWcsSky& sky, double x, double y, double& phi, double& theta) {
    switch (sky.Projection) {
    case TWcsProjection::Tan:
    case TWcsProjection::Sin:
    case TWcsProjection::Arc:
    case TWcsProjection::Stg:
    case TWcsProjection::Zea: {
        const double r = std::hypot(x, y);
        // Native longitude 0 points along -y, matching x = r sin(phi), y = -r cos(phi) in
        // NativeToPlane. At the centre the longitude is undefined and is set to 0.
        phi = r == 0 ? 0 : Atan2D(x, -y);
        switch (sky.Projection) {
        case TWcsProjection::Tan: theta = Atan2D(kR0, r); break;
        case TWcsProjection::Sin:
            if (r > kR0) return false;
            theta = std::acos(r / kR0) * kR0;
            break;
        case TWcsProjection::Arc: theta = 90 - r; break;
        case TWcsProjection::Stg: theta = 90 - 2 * std::atan(r / (2 * kR0)) * kR0; break;
        default:
            if (r > 2 * kR0) return false;
            theta = 90 - 2 * AsinD(r / (2 * kR0));
            break;
        }
        return theta >= -90;
    }
    case TWcsProjection::Car: phi = x; theta = y; break;
    case TWcsProjection::Mer: phi = x; theta = 2 * std::atan(std::exp(y / kR0)) * kR0 - 90; break;
    case TWcsProjection::Cea:
        phi = x;
        if (std::fabs(sky.CeaLambda * y / kR0) > 1) return false;
        theta = AsinD(sky.CeaLambda * y / kR0);
        break;
    case TWcsProjection::Sfl:
        theta = y;
        if (std::fabs(theta) > 90) return false;
        // The map narrows towards the poles: at theta = 60 x reaches only 90, and a larger x gives
        // a longitude beyond 180 that the final test rejects.
        phi = CosD(theta) == 0 ? 0 : x / CosD(theta);
        break;
    case TWcsProjection::Ait: {
        const double u = x / (4 * kR0), v = y / (2 * kR0);
        const double z2 = 1 - u * u - v * v;
        // Rejects points outside the map's ellipse, where z2 is exactly one half: about 162
        // degrees from the centre along x and 81 along y.
        if (z2 < 0.5) return false;
        const double z = std::sqrt(z2);
        phi = 2 * Atan2D(z * x / (2 * kR0), 2 * z2 - 1);
        theta = AsinD(y * z / kR0);
        break;
    }
    }
    return std::fabs(phi) <= 180 && std::fabs(theta) <= 90;
}

bool NativeToPlane(const TWcsSky& sky, double phi, double theta, double& x, double& y) {
    if (Zenithal(sky.Projection)) {
        double r = 0;
        switch (sky.Projection) {
        case TWcsProjection::Tan:
            // A tangent plane holds just the hemisphere around the reference point; at theta = 0
            // the radius would be infinite and below it points would be mirrored.
            if (!(SinD(theta) > 0)) return false;
            r = kR0 * CosD(theta) / SinD(theta);
            break;
        case TWcsProjection::Sin:
            if (theta < 0) return false;
            r = kR0 * CosD(theta);
            break;
        case TWcsProjection::Arc: r = 90 - theta; break;
        case TWcsProjection::Stg:
            if (theta <= -90) return false;
            r = 2 * kR0 * std::tan((90 - theta) / 2 * kDegree);
            break;
        default: r = 2 * kR0 * SinD((90 - theta) / 2); break;
        }
        x = r * SinD(phi);
        y = -r * CosD(phi);
        return true;
    }
    // Longitudes beyond the map's edge come back to the side the map holds.
    phi = std::remainder(phi, 360.0);
    switch (sky.Projection) {
    case TWcsProjection::Car: x = phi; y = theta; break;
    case TWcsProjection::Mer:
        if (std::fabs(theta) >= 90) return false;
        x = phi;
        y = kR0 * std::log(std::tan((90 + theta) / 2 * kDegree));
        break;
    case TWcsProjection::Cea: x = phi; y = kR0 * SinD(theta) / sky.CeaLambda; break;
    case TWcsProjection::Sfl: x = phi * CosD(theta); y = theta; break;
    default: {
        // With phi folded into -180..180 above, cos(phi / 2) is not negative, so the denominator
        // is at least 1. Without the folding it could reach 0.
        const double gamma = kR0 * std::sqrt(2 / (1 + CosD(theta) * CosD(phi / 2)));
        x = 2 * gamma * CosD(theta) * SinD(phi / 2);
        y = gamma * SinD(theta);
        break;
    }
    }
    return std::isfinite(x) && std::isfinite(y);
}

// The sky position of the native pole from the reference point (its native latitude theta0 at
// native longitude 0), choosing between the two solutions by LATPOLE.
void SetNativePole(TWcsSky& sky) {
    const double theta0 = Theta0(sky.Projection);
    const double a0 = sky.Crval[0], d0 = sky.Crval[1];
    // NaN marks a header without a native pole longitude. The default is then 0 when the reference
    // latitude is at least theta0 and 180 otherwise, so a zenithal map gets 180 unless it is
    // centred on the north pole.
    const bool defaultLonPole = std::isnan(sky.LonPole);
    sky.PhiPole = defaultLonPole ? (d0 >= theta0 ? 0 : 180) : sky.LonPole;
    if (theta0 == 90) {
        sky.PoleLon = a0;
        sky.PoleLat = d0;
        return;
    }
    const double dphi = sky.PhiPole; // phi0 is 0
    // Two pole latitudes can put the reference point at the right place. With theta0 = 0, a pole
    // longitude of 0 and d0 = 30, base is 0 and spread 60, so the candidates are 60 and -60; a
    // LATPOLE of 90 selects 60. A tie goes to the first.
    const double base = Atan2D(SinD(theta0), CosD(theta0) * CosD(dphi));
    const double denominator = std::sqrt(1 - std::pow(CosD(theta0) * SinD(dphi), 2));
    const double spread = denominator > 0 ? std::acos(std::clamp(SinD(d0) / denominator, -1.0, 1.0)) * kR0 : 0;
    double candidates[2] = {base + spread, base - spread};
    for (double& c : candidates) c = std::remainder(c, 360.0);
    const auto valid = [](double c) { return c >= -90 - 1e-9 && c <= 90 + 1e-9; };
    double dp = candidates[0];
    if (valid(candidates[0]) && valid(candidates[1]))
        dp = std::fabs(candidates[0] - sky.LatPole) <= std::fabs(candidates[1] - sky.LatPole) ? candidates[0]
                                                                                               : candidates[1];
    else if (valid(candidates[1]))
        dp = candidates[1];
    dp = std::clamp(dp, -90.0, 90.0);
    double ap = a0;
    // With the native pole at a celestial pole the general formula would divide by a cosine of 0,
    // so the longitude follows directly from a0 and the pole longitude.
    if (std::fabs(dp) >= 90 - 1e-12) {
        ap = dp > 0 ? a0 + dphi - 180 : a0 - dphi;
    } else if (std::fabs(d0) < 90) {
        ap = a0 - Atan2D(SinD(dphi) * CosD(theta0) / CosD(d0), (SinD(theta0) - SinD(dp) * SinD(d0)) / (CosD(dp) * CosD(d0)));
    }
    sky.PoleLon = ap;
    sky.PoleLat = dp;
}

// Rotations between two spherical frames given by the pole of one in the other.
void NativeToSky(const TWcsSky& sky, double phi, double theta, double& lon, double& lat) {
    const double dp = sky.PoleLat, dphi = phi - sky.PhiPole;
    lon = sky.PoleLon + Atan2D(-CosD(theta) * SinD(dphi), SinD(theta) * CosD(dp) - CosD(theta) * SinD(dp) * CosD(dphi));
    lat = AsinD(SinD(theta) * SinD(dp) + CosD(theta) * CosD(dp) * CosD(dphi));
    lon = std::fmod(lon, 360.0);
    if (lon < 0) lon += 360;
}

// The inverse of NativeToSky: the same formulas with the two poles exchanged. The longitude is
// folded to -180..180, the range the non-zenithal maps cover.
void SkyToNative(const TWcsSky& sky, double lon, double lat, double& phi, double& theta) {
    const double dp = sky.PoleLat, da = lon - sky.PoleLon;
    phi = sky.PhiPole + Atan2D(-CosD(lat) * SinD(da), SinD(lat) * CosD(dp) - CosD(lat) * SinD(dp) * CosD(da));
    phi = std::remainder(phi, 360.0);
    theta = AsinD(SinD(lat) * SinD(dp) + CosD(lat) * CosD(dp) * CosD(da));
}

using TMatrix = std::array<std::array<double, 3>, 3>;

TMatrix Transposed(const TMatrix& m) {
    TMatrix t{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) t[i][j] = m[j][i];
    return t;
}

// The rows of the frame's axes in J2000 equatorial: the galactic one from its north pole and the
// longitude of the equatorial pole, the ecliptic one from the J2000 obliquity.
TMatrix EquatorialToFrameMatrix(TSkyFrame frame) {
    if (frame == TSkyFrame::Ecliptic) {
        const double e = 84381.406 / 3600 * kDegree;
        return {{{1, 0, 0}, {0, std::cos(e), std::sin(e)}, {0, -std::sin(e), std::cos(e)}}};
    }
    if (frame == TSkyFrame::Galactic) {
        const double ra = 192.8594812065348 * kDegree, dec = 27.12825118085622 * kDegree;
        const double l0 = 122.9319185680026 * kDegree;
        // z: the galactic pole; x towards l = 0, which lies at longitude 180 - l0 from the
        // equatorial pole's meridian as seen about the galactic pole.
        const std::array<double, 3> z = {std::cos(dec) * std::cos(ra), std::cos(dec) * std::sin(ra), std::sin(dec)};
        // The direction of the equatorial pole projected on the galactic plane, at l = l0.
        std::array<double, 3> p = {-z[2] * z[0], -z[2] * z[1], 1 - z[2] * z[2]};
        const double pn = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        for (double& c : p) c /= pn;
        // The cross product of the pole and p completes a right-handed set, so q lies in the
        // galactic plane 90 degrees further in longitude than p.
        const std::array<double, 3> q = {z[1] * p[2] - z[2] * p[1], z[2] * p[0] - z[0] * p[2], z[0] * p[1] - z[1] * p[0]};
        // p lies at longitude l0: x = cos l0 p - sin l0 q, y = sin l0 p + cos l0 q.
        const double c = std::cos(l0), s = std::sin(l0);
        TMatrix m{};
        for (int k = 0; k < 3; ++k) {
            m[0][k] = c * p[k] - s * q[k];
            m[1][k] = s * p[k] + c * q[k];
            m[2][k] = z[k];
        }
        return m;
    }
    return {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
}

void Rotate(const TMatrix& m, double lon, double lat, double& outLon, double& outLat) {
    const double v[3] = {CosD(lat) * CosD(lon), CosD(lat) * SinD(lon), SinD(lat)};
    double w[3];
    for (int i = 0; i < 3; ++i) w[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
    outLon = Atan2D(w[1], w[0]);
    if (outLon < 0) outLon += 360;
    // The arctangent of height over horizontal length stays accurate near the poles, where an
    // arcsine loses digits.
    outLat = Atan2D(w[2], std::hypot(w[0], w[1]));
}

} // namespace

TWcsKind ReadWcsSky(const TFitsStrings& header, TWcsSky& sky) {
    bool has1 = false, has2 = false;
    const TAxisName lon = SplitAxisName(GetFitsString(header, "CTYPE1", has1));
    const TAxisName lat = SplitAxisName(GetFitsString(header, "CTYPE2", has2));
    if (!has1 && !has2) return TWcsKind::None;
    struct TFramePair {
        const char *Lon, *Lat;
        TSkyFrame Frame;
    };
    static constexpr TFramePair kFrames[] = {{"RA--", "DEC-", TSkyFrame::Equatorial},
                                             {"GLON", "GLAT", TSkyFrame::Galactic},
                                             {"ELON", "ELAT", TSkyFrame::Ecliptic}};
    const TFramePair* pair = nullptr;
    for (const TFramePair& f : kFrames)
        if (lon.Axis == f.Lon && lat.Axis == f.Lat) pair = &f;
    if (pair == nullptr || lon.Code != lat.Code) return TWcsKind::Unsupported;
    const TProjectionName* projection = nullptr;
    for (const TProjectionName& p : kProjections)
        if (lon.Code == p.Code) projection = &p;
    // Equatorial axes without a known projection code also go to the linear model, whereas
    // galactic or ecliptic axes without one are unsupported. In both cases sky is left unchanged.
    if (pair->Frame == TSkyFrame::Equatorial && (projection == nullptr || projection->Projection == TWcsProjection::Tan))
        return TWcsKind::LinearTan; // the linear model reads it, as it always did
    if (projection == nullptr) return TWcsKind::Unsupported;

    TWcsSky s;
    s.Frame = pair->Frame;
    s.Projection = projection->Projection;
    if (!ReadOptionalReal(header, "CRPIX1", s.Crpix[0]) || !ReadOptionalReal(header, "CRPIX2", s.Crpix[1]) ||
        !ReadOptionalReal(header, "CRVAL1", s.Crval[0]) || !ReadOptionalReal(header, "CRVAL2", s.Crval[1]))
        return TWcsKind::Unsupported;
    double cd[4];
    double cdelt[2] = {1, 1};
    const bool haveCdelt = ReadOptionalReal(header, "CDELT1", cdelt[0]) && ReadOptionalReal(header, "CDELT2", cdelt[1]);
    // The CD matrix is used when all four elements are present. An incomplete one is dropped as a
    // whole, since the CDELT branch below overwrites all four values.
    if (ReadOptionalReal(header, "CD1_1", cd[0]) && ReadOptionalReal(header, "CD1_2", cd[1]) && ReadOptionalReal(header, "CD2_1", cd[2]) &&
        ReadOptionalReal(header, "CD2_2", cd[3])) {
    } else if (haveCdelt) {
        double pc[4] = {1, 0, 0, 1};
        bool anyPc = false;
        const char* keys[4] = {"PC1_1", "PC1_2", "PC2_1", "PC2_2"};
        // The non-short-circuit |= makes the loop read all four keys; elements missing from the
        // header keep their identity values. Any PC key switches off CROTA2.
        for (int k = 0; k < 4; ++k) anyPc |= ReadOptionalReal(header, keys[k], pc[k]);
        double crota = 0;
        if (!anyPc && ReadOptionalReal(header, "CROTA2", crota)) {
            const double c = CosD(crota), si = SinD(crota);
            pc[0] = c;
            // The ratio cancels the scaling by CDELT1 below, so that cd[1] becomes -sin * CDELT2
            // and cd[2] becomes sin * CDELT1. With a rotation of 90 degrees, CDELT1 = -0.1 and
            // CDELT2 = 0.1, both are -0.1.
            pc[1] = -si * cdelt[1] / cdelt[0];
            pc[2] = si * cdelt[0] / cdelt[1];
            pc[3] = c;
        }
        cd[0] = pc[0] * cdelt[0];
        cd[1] = pc[1] * cdelt[0];
        cd[2] = pc[2] * cdelt[1];
        cd[3] = pc[3] * cdelt[1];
    } else {
        return TWcsKind::Unsupported;
    }
    s.Cd[0][0] = cd[0];
    s.Cd[0][1] = cd[1];
    s.Cd[1][0] = cd[2];
    s.Cd[1][1] = cd[3];
    // The negated comparison also catches NaN, which a CDELT of 0 produces in the rotation above.
    // WcsSkyToPixel divides by this determinant without a test.
    if (!(std::fabs(cd[0] * cd[3] - cd[1] * cd[2]) > 0)) return TWcsKind::Unsupported;
    s.LonPole = std::numeric_limits<double>::quiet_NaN();
    if (!ReadOptionalReal(header, "LONPOLE", s.LonPole)) ReadOptionalReal(header, "PV1_3", s.LonPole);
    if (!ReadOptionalReal(header, "LATPOLE", s.LatPole)) ReadOptionalReal(header, "PV1_4", s.LatPole);
    ReadOptionalReal(header, "PV2_1", s.CeaLambda);
    if (s.Projection == TWcsProjection::Cea && !(s.CeaLambda > 0 && s.CeaLambda <= 1)) return TWcsKind::Unsupported;
    // Must follow the reading of the projection, the reference point and both pole values, since
    // it works from all of them.
    SetNativePole(s);
    sky = s;
    return TWcsKind::Projected;
}

TSkyFrame HeaderSkyFrame(const TFitsStrings& header) {
    const std::string axis = SplitAxisName(GetFitsString(header, "CTYPE1")).Axis;
    if (axis == "GLON") return TSkyFrame::Galactic;
    if (axis == "ELON") return TSkyFrame::Ecliptic;
    return TSkyFrame::Equatorial;
}

bool WcsPixelToSky(const TWcsSky& sky, double x, double y, double& lon, double& lat) {
    // FITS counts pixels from 1 while x and y count from 0: with CRPIX1 = 1 the pixel x = 0 has
    // offset 0. WcsSkyToPixel takes the 1 off again.
    const double px = x + 1 - sky.Crpix[0], py = y + 1 - sky.Crpix[1];
    const double u = sky.Cd[0][0] * px + sky.Cd[0][1] * py;
    const double v = sky.Cd[1][0] * px + sky.Cd[1][1] * py;
    double phi = 0, theta = 0;
    if (!PlaneToNative(sky, u, v, phi, theta)) return false;
    NativeToSky(sky, phi, theta, lon, lat);
    return true;
}

bool WcsSkyToPixel(const TWcsSky& sky, double lon, double lat, double& x, double& y) {
    double phi = 0, theta = 0, u = 0, v = 0;
    SkyToNative(sky, lon, lat, phi, theta);
    if (!NativeToPlane(sky, phi, theta, u, v)) return false;
    // Solves the 2 by 2 system of WcsPixelToSky for the pixel offsets by its determinant. When the
    // position is off the map, x and y have not been touched.
    const double det = sky.Cd[0][0] * sky.Cd[1][1] - sky.Cd[0][1] * sky.Cd[1][0];
    x = (sky.Cd[1][1] * u - sky.Cd[0][1] * v) / det + sky.Crpix[0] - 1;
    y = (sky.Cd[0][0] * v - sky.Cd[1][0] * u) / det + sky.Crpix[1] - 1;
    return true;
}

void EquatorialToFrame(TSkyFrame frame, double ra, double dec, double& lon, double& lat) {
    Rotate(EquatorialToFrameMatrix(frame), ra, dec, lon, lat);
}

void FrameToEquatorial(TSkyFrame frame, double lon, double lat, double& ra, double& dec) {
    // The matrix is a rotation, so its transpose is its inverse and no separate matrices are
    // needed for the way back.
    Rotate(Transposed(EquatorialToFrameMatrix(frame)), lon, lat, ra, dec);
}

// Fits a linear solution to sky positions across the image and fills the eight values of solution
// on success; on false they stay as they were. The fit receives equatorial positions in radians
// whatever the header's frame, and the callback returns false for pixels off the map.
bool WcsLinearSolution(const TWcsSky& sky, int width, int height, double* solution) {
    const TPixelSky skyOf = [&sky](double x, double y, double& ra, double& dec) {
        double lon = 0, lat = 0;
        if (!WcsPixelToSky(sky, x, y, lon, lat)) return false;
        FrameToEquatorial(sky.Frame, lon, lat, ra, dec);
        ra *= kDegree;
        dec *= kDegree;
        return true;
    };
    double found[8], worstMiss = 0;
    if (!FitGridSolution(width, height, skyOf, found, worstMiss)) return false;
    // Finite, and with pixel axes that are not (nearly) parallel on the sky, or the image could
    // not be mapped back.
    for (const double v : found)
        if (!std::isfinite(v)) return false;
    // Lengths on the sky of one step along each pixel axis. The cross product divided by both is
    // the sine of the angle between the axes, so the test below refuses angles under about 0.06
    // degrees.
    const double sideX = std::hypot(found[2], found[5]), sideY = std::hypot(found[3], found[6]);
    if (!(std::fabs(found[2] * found[6] - found[3] * found[5]) >= 1e-3 * sideX * sideY && sideX > 0 && sideY > 0))
        return false;
    // A map too wide for one tangent plane (a hemisphere, the whole sky) has no linear solution.
    const double pixel = std::sqrt(std::fabs(found[2] * found[6] - found[3] * found[5]));
    // The largest miss is compared with the side of a square pixel of the same sky area; written
    // negated, the test also refuses a NaN.
    if (!(worstMiss <= kMaxFitPixels * pixel)) return false;
    std::copy(found, found + 8, solution);
    return true;
}
