#pragma once
// The guide window's drift log: up to 10,000 samples of the rotated drift and the seconds since
// the log was cleared, and its text for the file, the clipboard and the scripts.
#include <cstdint>
#include <string>
#include <vector>

struct TDriftSample {
    double ra = 0, dec = 0, seconds = 0;
};

class TDriftLog {
public:
    static constexpr int kCapacity = 10000;
    // Empties the log; its clock starts at the tick (milliseconds).
    void Clear(uint32_t startTick);
    // False once the log is full.
    bool Add(double ra, double dec, uint32_t tick);
    int Count() const { return static_cast<int>(samples_.size()); }
    bool Full() const { return Count() >= kCapacity; }
    const std::vector<TDriftSample>& Samples() const { return samples_; }
    // The title, two empty lines, then "%5.2f %5.2f   %5.2f" per sample.
    std::string LogLines() const;
    // Mean absolute drifts of all samples; zeros without any.
    void MeanAbsolute(double& ra, double& dec) const;
    // The root mean square of the drifts; zeros without any.
    void Rms(double& ra, double& dec) const;

private:
    std::vector<TDriftSample> samples_;
    uint32_t start_ = 0;
};
