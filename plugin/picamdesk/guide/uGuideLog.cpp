/*
 * Collects drift samples against a start tick, and derives the text and averages from them on
 * request. Clear sets the tick from which Add counts its seconds, so it belongs before the first
 * sample.
 */
#include "plugin/picamdesk/guide/uGuideLog.h"

#include <cmath>
#include <cstdio>

void TDriftLog::Clear(uint32_t startTick) {
    samples_.clear();
    start_ = startTick;
}

bool TDriftLog::Add(double ra, double dec, uint32_t tick) {
    if (Full()) return false;
    // Unsigned subtraction stays right when the millisecond tick wraps past 32 bits: a start of
    // 4294967000 and a tick of 704 give 1000 ms, stored as 1.0.
    samples_.push_back({ra, dec, static_cast<uint32_t>(tick - start_) / 1000.0});
    return true;
}

std::string TDriftLog::LogLines() const {
    std::string text = "RA, DEC, TIME.  [pixels, pixels, seconds]\n\n\n";
    char line[96];
    for (const TDriftSample& s : samples_) {
        std::snprintf(line, sizeof line, "%5.2f %5.2f   %5.2f\n", s.ra, s.dec, s.seconds);
        text += line;
    }
    return text;
}

void TDriftLog::Rms(double& ra, double& dec) const {
    ra = dec = 0;
    if (samples_.empty()) return;
    for (const TDriftSample& s : samples_) {
        ra += s.ra * s.ra;
        dec += s.dec * s.dec;
    }
    ra = std::sqrt(ra / Count());
    dec = std::sqrt(dec / Count());
}

void TDriftLog::MeanAbsolute(double& ra, double& dec) const {
    ra = dec = 0;
    if (samples_.empty()) return;
    for (const TDriftSample& s : samples_) {
        ra += std::fabs(s.ra);
        dec += std::fabs(s.dec);
    }
    ra /= Count();
    dec /= Count();
}
