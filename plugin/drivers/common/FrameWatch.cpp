#include "plugin/drivers/common/FrameWatch.h"

#include <algorithm>

namespace {

// Before a frame was measured: a generous guess of 1 s per 2 million pixels (at least 10 s).
constexpr int64_t kFirstDownloadMs = 10000;
constexpr int64_t kPixelsPerSecond = 2000000;
// What a slow line or a busy device may add.
constexpr int64_t kMarginMs = 10000;

} // namespace

uint64_t FramePixelsHash(const TCameraFrame& frame) {
    uint64_t hash = 1469598103934665603ull;
    for (uint16_t p : frame.Pixels) {
        hash = (hash ^ (p & 0xFF)) * 1099511628211ull;
        hash = (hash ^ (p >> 8)) * 1099511628211ull;
    }
    return hash ^ (static_cast<uint64_t>(frame.Width) << 32 | static_cast<uint32_t>(frame.Height));
}

void TFrameWatch::Started(int64_t now, double seconds, int64_t pixels) {
    started_ = now;
    exposureMs_ = static_cast<int64_t>(std::max(seconds, 0.0) * 1000);
    const int64_t download = downloadMs_ >= 0 ? downloadMs_ * 2
                                              : std::max(kFirstDownloadMs, pixels * 1000 / kPixelsPerSecond);
    deadline_ = now + exposureMs_ + download + kMarginMs;
}

bool TFrameWatch::Accept(const TCameraFrame& frame, int64_t now) {
    const uint64_t hash = FramePixelsHash(frame);
    const bool sameDate = frame.DateObs.empty() || frame.DateObs == lastDate_;
    if (hasLast_ && sameDate && hash == lastHash_) return false;
    hasLast_ = true;
    lastHash_ = hash;
    lastDate_ = frame.DateObs;
    downloadMs_ = std::max<int64_t>(now - started_ - exposureMs_, 0);
    return true;
}

void TBackoff::Failed(int64_t now) {
    next_ = now + waitMs_;
    waitMs_ = std::min(waitMs_ * 2, kLongestMs);
}
