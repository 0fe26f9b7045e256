#pragma once
// The state of one star chart and the gnomonic projection about its centre.

// Centre, field, rotation, flip, epoch and the magnitude limits derived from the field.
class TQChart {
public:
    // Centre RA 90, Dec 0, field 50, no rotation, the epoch now to the minute.
    TQChart();

    // RA brought once into 0..360 (kept below 360), Dec clamped to -90..90.
    void SetCenter(double ra, double dec);
    // Field clamped to 0.05..60 degrees; sets the star limit and the symbol scale.
    void SetField(double field);
    // Angles within half a degree of a full turn become 0 (no rotation).
    void SetRotation(double angle);
    // The Julian date rounded to the whole minute.
    static double RoundToMinute(double julianDate);
    void RotatePlane(double& x, double& y) const;
    void UnrotatePlane(double& x, double& y) const;

    double Sin = 0, Cos = 1;
    double CenterRA = 90, CenterDec = 0; // degrees
    double Rotation = 0;                 // radians
    bool Rotated = false;
    double Field = 50; // degrees
    double Epoch = 0;  // Julian date, UT
    float StarMagLimit = 0;
    float SymbolScale = 0;
    float ExtraMag = 0; // added to the limit of deep-sky objects and minor planets
    bool Flipped = false;
};

// Gnomonic projection about a centre; all angles in radians, plane units of the tangent plane.
class TAtlasProjection {
public:
    void SetCentre(double ra, double dec);
    // False (and x = y = 99) for points 60 degrees or more from the centre.
    bool SkyToPlane(double ra, double dec, double& x, double& y) const;
    // RA comes back in 0..2 pi.
    void PlaneToSky(double x, double y, double& ra, double& dec) const;

    double CentreRA = 0, CentreDec = 0;
    double SinDec = 0, CosDec = 1;
};
