#pragma once
// The table of minor planets and comets read from the element files of the Minor Planet Center
// ("MPCORB.DAT", "CometEls.txt" or "COMET.DAT"): positions and magnitudes of every object for one
// date, computed in parallel, look-up by designation or name, and apparent motion.
#include "core/LibPlaneAlloc.h"

#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <vector>

struct TMPItem {
    double Epoch = 0;        // JD: epoch of the elements (comets: time of perihelion)
    double A = 0;            // semi-major axis (comets: perihelion distance) in 1e-7 AU
    float SinI = 0;
    float CosI = 1;
    int32_t Magnitudes = 0;  // low half H (comets g) in hundredths + 16384, high half G (K) in hundredths
    int32_t MeanAnomaly = 0; // 1e-5 degree; kCometMark for a comet
    int32_t Eccentricity = 0; // 1e-7
    int32_t Perihelion = 0;  // argument of perihelion, 1e-5 degree
    int32_t Node = 0;        // longitude of the ascending node, 1e-5 degree
    int32_t RA = 0;          // computed, millionths of a degree
    int32_t Dec = 0;
    int32_t Magnitude = 0;   // computed, tenths
    char Designation[8];
    char Name[24];

    static constexpr int32_t kCometMark = -1;
    bool IsComet() const { return MeanAnomaly == kCometMark; }
    double AbsoluteMagnitude() const { return ((Magnitudes & 0xFFFF) - 16384) * 0.01; }
    double Slope() const { return static_cast<int16_t>(static_cast<uint32_t>(Magnitudes) >> 16) * 0.01; }
};

// Large tables live in the plane allocator's huge pages: a million objects are 88 MB.
template <class T> struct TPlaneAllocator {
    using value_type = T;
    TPlaneAllocator() = default;
    template <class U> TPlaneAllocator(const TPlaneAllocator<U>&) {}
    T* allocate(std::size_t n) {
        if (T* p = AllocPlaneArray<T>(n).release()) return p;
        throw std::bad_alloc();
    }
    void deallocate(T* p, std::size_t) { FreePlaneMemory(p); }
    bool operator==(const TPlaneAllocator&) const { return true; }
};

// Where an object is seen from the Earth: radians, AU.
struct TMPPosition {
    double RA = 0;
    double Dec = 0;
    double Delta = 0; // from the Earth
    double R = 0;     // from the Sun
    int32_t Magnitude = 0;
};

class TMinorPlanets {
public:
    // Empty, dated today (local calendar date, 0 h).
    TMinorPlanets();

    void Clear() { items_.clear(); }
    int Count() const { return static_cast<int>(items_.size()); }
    // i clamped to the table; nullptr when it is empty.
    const TMPItem* Item(int i) const;
    bool IsComet(int i) const;

    // Append the objects of one file; false only when it cannot be opened.
    bool ReadMpcOrb(const std::string& path);
    bool ReadCometEls(const std::string& path);
    // load false clears the table; otherwise reads the minor-planet file and one comet file of
    // folder (names in any case) and tells whether either was read. The table is not cleared.
    bool LoadOrbitFiles(bool load, const std::string& folder);
    // The element file the user chose, read in the comet format when it is named as a comet file
    // ("CometEls.txt", "COMET.DAT") and in the minor-planet format otherwise, then the file of the
    // other kind from its folder; false when no object was read.
    bool LoadChosenFile(const std::string& path);

    // Julian date in UT.
    void SetJulianDate(double jd);
    void SetDate(int year, int month, int day);
    double JulianDate() const { return jd_; }
    double JulianDateTT() const { return earth_.TT; }
    void EarthPosition(double& x, double& y, double& z) const;

    // Position (millionths of a degree) and magnitude (tenths) of object i for the table's
    // date; the tail offset moves a comet slightly outward along its radius vector.
    bool ComputeObject(int i, bool tailOffset, int32_t& ra, int32_t& dec, int32_t& magnitude) const;
    // Every object for the table's date, in blocks of 100 on all permitted workers.
    void CalculateAll();
    // Object i at another date; the table's date stays.
    bool PositionAt(int i, double jd, TMPPosition& position) const;
    // Apparent rate (arcseconds per minute) and position angle (degrees, 0..360) at jd.
    bool GetMotion(int i, double jd, double& rate, double& angle) const;
    // Direction of the tail on the sky (radians from north through east).
    double CometTailAngle(int i) const;

    // Index of the first object with that designation (packed from the typed form when it is
    // one) or whose name starts with the text; -1 when none.
    int FindObject(std::string_view text, bool cometsOnly) const;
    // The trimmed designation, right-aligned in 12 characters when longer than 5.
    std::string DesignationText(int i) const;
    // Designation (comets unpacked unless packedFormat) + " " + name.
    std::string DisplayName(int i, bool packedFormat) const;

private:
    struct TEarthState {
        double TT = 0;
        double X = 0, Y = 0, Z = 0; // heliocentric, J2000 ecliptic, AU
        double R = 0;
    };
    static TEarthState EarthAt(double jd);
    static TMPPosition Compute(const TMPItem& item, const TEarthState& earth, bool tailOffset);

    std::vector<TMPItem, TPlaneAllocator<TMPItem>> items_;
    double jd_ = 0;
    TEarthState earth_;
};

// The program-wide table, created on first use.
TMinorPlanets& MinorPlanets();
