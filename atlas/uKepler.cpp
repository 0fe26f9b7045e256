#include "atlas/uKepler.h"

#include "core/LibNumeric.h"

#include <array>
#include <bit>
#include <cmath>
#include <mutex>
#include <numbers>

namespace {


std::array<std::array<int16_t, kKeplerTableColumns>, kKeplerTableRows> gKeplerTable{};
std::once_flag gKeplerTableBuilt;

struct TPhaseTable {
    std::array<uint16_t, 1501> Phi1;
    std::array<uint16_t, 1501> Phi2;
};

const TPhaseTable& PhaseTable() {
    static const TPhaseTable table = [] {
        TPhaseTable t{};
        for (int i = 0; i <= 1500; ++i) {
            double phi1 = 0, phi2 = 0;
            HGPhase(i / 1000.0 - 0.5, phi1, phi2);
            t.Phi1[i] = static_cast<uint16_t>(RoundHalfEven(phi1 * 10000));
            t.Phi2[i] = static_cast<uint16_t>(RoundHalfEven(phi2 * 10000));
        }
        return t;
    }();
    return table;
}

double Newton(double e, double m, double E) { return E - (E - m - e * std::sin(E)) / (1 - e * std::cos(E)); }

// The position on the orbit from the true anomaly and radius.
THelioPosition FromTrueAnomaly(double omega, double node, double cosI, double sinI, double v, double r) {
    const double u = v + omega;
    const double sinU = std::sin(u), cosU = std::cos(u);
    return {std::atan2(sinU * cosI, cosU) + node, sinU * sinI, r};
}

} // namespace

void BuildKeplerTable() {
    std::call_once(gKeplerTableBuilt, [] {
        for (int j = 0; j < kKeplerTableRows; ++j)
            for (int k = 0; k < kKeplerTableColumns; ++k) {
                const double e = j * 0.01, m = k * kTwoPi / 128;
                gKeplerTable[j][k] = static_cast<int16_t>(RoundHalfEven((SolveKeplerIterative(e, m) - m) * 10000));
            }
    });
}

int16_t KeplerTableEntry(int j, int k) { return gKeplerTable[j][k]; }

double SolveKepler(double m, double e) {
    if (!std::isfinite(m)) return m;
    // The table is periodic in M; reducing first keeps the column index in range for any M.
    const double turns = std::floor(m / kTwoPi) * kTwoPi;
    const double mr = m - turns;
    const int row = IntClamp(static_cast<int>(RoundHalfEven(e * 100)), 0, kKeplerTableRows - 1);
    const int column = static_cast<int>(RoundHalfEven(mr * 128 / kTwoPi)) & 127;
    double E = mr + gKeplerTable[row][column] * 0.0001;
    E = Newton(e, mr, E);
    E = Newton(e, mr, E);
    return E + turns;
}

double SolveKeplerIterative(double e, double m) {
    // The jumps are drawn from a generator of the call's own, so every thread gets the same E.
    uint32_t seed = 20000;
    double E = m;
    for (int round = 0; round < 1000; ++round) {
        const double d = (E - m - e * std::sin(E)) / (1 - e * std::cos(E));
        if (std::fabs(d) > 10) {
            E -= 2 * (LcgRandom(1 << 30, seed) / double(1 << 30)) - 1;
        } else {
            E -= d;
            if (std::fabs(d) < 1e-9) break;
        }
    }
    return E;
}

double KeplerCorrection(double e, double m) { return SolveKeplerIterative(e, m) - m; }

double EllipticTrueAnomaly(double e, double m) {
    const double E = e < 0.6 ? SolveKepler(m, e) : SolveKeplerIterative(e, m);
    return 2 * std::atan(std::sqrt((1 + e) / (1 - e)) * std::tan(E / 2));
}

THelioPosition EllipticPosition(double omega, double node, double cosI, double sinI, double e, double a, double m0,
                                double dt) {
    double m = m0 + dt * kGaussK / (a * std::sqrt(a));
    if (std::isfinite(m)) m = std::fmod(m, kTwoPi);
    const double v = EllipticTrueAnomaly(e, m);
    const double r = a * (1 - e * e) / (1 + e * std::cos(v));
    return FromTrueAnomaly(omega, node, cosI, sinI, v, r);
}

THelioPosition ParabolicPosition(double omega, double node, double cosI, double sinI, double, double q, double,
                                 double dt) {
    const double w = dt * 0.03649116245 / (2 * q * std::sqrt(q));
    const double root = std::sqrt(w * w + 1);
    // Before perihelion w + root cancels; its reciprocal form keeps the digits.
    const double s = CubeRoot(w >= 0 ? w + root : 1 / (root - w));
    const double tanHalf = s - 1 / s;
    const double r = q * (1 + tanHalf * tanHalf);
    return FromTrueAnomaly(omega, node, cosI, sinI, 2 * std::atan(tanHalf), r);
}

void HyperbolicAnomaly(double e, double q, double dt, double& v, double& r) {
    const double a = q / (1 - e);
    const double n = std::fabs(kGaussK / (-a * std::sqrt(-a)) * dt);
    double h = 1.5692255304681018, step = 0.7846127652340509;
    for (int round = 0; round < 48; ++round) {
        h += e * std::sinh(h) - h >= n ? -step : step;
        step /= 2;
    }
    r = a * (1 - e * std::cosh(h));
    v = std::acos(DoubleClamp(a * (std::cosh(h) - e) / r, -1, 1));
    if (dt < 0) v = -v;
}

THelioPosition HyperbolicPosition(double omega, double node, double cosI, double sinI, double e, double q, double,
                                  double dt) {
    double v = 0, r = 0;
    HyperbolicAnomaly(e, q, dt, v, r);
    return FromTrueAnomaly(omega, node, cosI, sinI, v, r);
}

namespace {
constexpr double kSinEpsilon = 0.397777155931914;
constexpr double kCosEpsilon = 0.917482062069182;

void GeocentricEcliptic(double ex, double ey, double ez, double r, double sinBeta, double lambda, double& x,
                        double& y, double& z) {
    const double cosBeta = std::sqrt(DoubleMax(0, 1 - sinBeta * sinBeta));
    x = r * cosBeta * std::cos(lambda) - ex;
    y = r * cosBeta * std::sin(lambda) - ey;
    z = r * sinBeta - ez;
}
} // namespace

void GeocentricEquatorial(double ex, double ey, double ez, double r, double sinBeta, double lambda, double& ra,
                          double& dec, double& delta) {
    double x = 0, y = 0, z = 0;
    GeocentricEcliptic(ex, ey, ez, r, sinBeta, lambda, x, y, z);
    const double yq = y * kCosEpsilon - z * kSinEpsilon;
    const double zq = y * kSinEpsilon + z * kCosEpsilon;
    ra = std::atan2(yq, x);
    if (ra < 0) ra += kTwoPi;
    const double planar = x * x + yq * yq;
    dec = std::atan2(zq, std::sqrt(planar));
    delta = std::sqrt(planar + zq * zq);
}

double GeocentricDistance(double ex, double ey, double ez, double r, double sinBeta, double lambda) {
    double x = 0, y = 0, z = 0;
    GeocentricEcliptic(ex, ey, ez, r, sinBeta, lambda, x, y, z);
    return std::sqrt(x * x + y * y + z * z);
}

void HGPhase(double cosAlpha, double& phi1, double& phi2) {
    const double tau = std::tan(std::acos(DoubleClamp(cosAlpha, -0.5, 1)) / 2) + 1e-12;
    const double lnTau = std::log(tau);
    phi1 = std::exp(-3.33 * std::exp(0.63 * lnTau));
    phi2 = std::exp(-1.87 * std::exp(1.22 * lnTau));
}

double FastLog10(double x) {
    const uint32_t bits = std::bit_cast<uint32_t>(static_cast<float>(x));
    return (static_cast<int>((bits >> 17) & 0x3FFF) - 8125) * 0.004703592974692583;
}

double CubeRoot(double x) { return std::cbrt(x); }

int32_t MinorPlanetMagnitude(bool comet, double delta, double r, double sunDistance, double slope,
                             double absoluteMagnitude) {
    // No distance, no brightness: too faint for any chart.
    if (!(r > 0 && delta > 0)) return 99999;
    double m = 0;
    if (comet) {
        m = absoluteMagnitude + 5 * std::log10(delta) + 2.5 * slope * std::log10(r);
    } else {
        const double cosAlpha = DoubleMax((r * r + delta * delta - sunDistance * sunDistance) / (2 * r * delta), -0.5);
        double phi1 = 0, phi2 = 0;
        if (cosAlpha > 0.999) {
            HGPhase(cosAlpha, phi1, phi2);
        } else {
            const TPhaseTable& table = PhaseTable();
            const int i = static_cast<int>(RoundHalfEven(1000 * (cosAlpha + 0.5)));
            phi1 = table.Phi1[i] * 0.0001;
            phi2 = table.Phi2[i] * 0.0001;
        }
        const double phi = (1 - slope) * phi1 + slope * phi2;
        m = absoluteMagnitude + 5 * FastLog10(r * delta) - 2.5 * FastLog10(phi);
    }
    return std::isfinite(m) ? static_cast<int32_t>(RoundClamp(m * 10, -99999, 99999)) : 99999;
}
