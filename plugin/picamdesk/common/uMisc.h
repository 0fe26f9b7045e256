#pragma once
// The plug-in's shared small routines: running-value buffers, number and file-name texts, the
// camera driver list, coordinate texts and the astronomical conversions of the device windows.
// Angles are degrees unless named otherwise; RA in hours where the name says so.
#include <cstdint>
#include <string>
#include <vector>

class TBitmap;

// Up to 32 running values.
class TQBuffer {
public:
    static constexpr int kCapacity = 32;
    // Sizes below 1 become 1, above the capacity the capacity.
    void SetSize(int n, double value);
    int Size() const { return size_; }
    // 1 when this value filled the last place, else 0.
    int Add(double value);
    void Fill(double value);
    double Mean() const;
    // The first entry of least magnitude.
    double SmallestMagnitude() const;
    void SortDescending();
    // Sorts; the largest, or the mean of the two largest when there are more than three.
    double MeanOfLargest();
    // The mean leaving out one occurrence of the smallest value.
    double MeanWithoutMinimum() const;
    double operator[](int i) const { return values_[i]; }

private:
    double values_[kCapacity] = {};
    int size_ = 1, index_ = 0;
};

// The numbers of the text, "," or "." as the decimal point; -123456 ends the list and "-0" is
// kept as -1e-18 so that the sign of degrees survives.
std::vector<double> ParseNumbers(const std::string& text, int maxCount);
bool IsValidFileName(const std::string& text);
std::string EnsureTrailingSlash(const std::string& folder);
// "012.fit": the number and ".fit" padded to 7 characters, 8 when wide ("0012.fit").
std::string SequenceFileName(int number, bool wide);
// The camera drivers of the folder ("d_*.so", no guide drivers) in upper case, then "SIMULATOR".
void FindDriverFiles(const std::string& folder, std::vector<std::string>& list);
// Every pixel that differs from the one at (0, 0) takes the colour (0x00BBGGRR).
void RecolourBitmap(TBitmap& bitmap, uint32_t colour);

std::string FormatRA(double raHours);
std::string FormatDec(double dec);
std::string FormatRaDec(double raHours, double dec);
std::string FormatAltAz(double azimuth, double altitude);
void NormaliseRaDec(double& raHours, double& dec);

double SiderealTimeDeg(double jd);
void EquatorialToHorizontal(double ra, double dec, double longitude, double latitude, double jd, double& azimuth,
                            double& altitude);
void HorizontalToEquatorial(double azimuth, double altitude, double longitude, double latitude, double jd,
                            double& ra, double& dec);
// Rigorous precession between two Julian dates, in place.
void PrecessDegrees(double& ra, double& dec, double fromJd, double toJd);
// Radians in and out.
double AngularSeparation(double lon1, double lon2, double lat1, double lat2);
void RotatePoint(double& x, double& y, double cx, double cy, double angle);
double Distance(double x1, double y1, double x2, double y2);
