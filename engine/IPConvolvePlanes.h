#pragma once
// What the convolution routines share: the image routine over the planes and the progress report
// of a plane routine that may be stopped from any worker.
#include "core/ImaBW.h"
#include "core/ImaColor.h"
#include "core/LibUiHooks.h"

#include <atomic>

// Plane 1, 2 or 3 as EachPlane numbers them; a monochrome image gives its one plane.
inline const TBWImage& SourcePlane(const TQImage& image, int index) {
    return index == 2 ? image.RedPlane() : index == 3 ? image.BluePlane() : image.Plane1();
}

// The plane routine on the first plane, then on red and blue while it returns true; finally the
// finished report.
template <class PlaneRoutine> bool EachPlane(TQImage& image, const PlaneRoutine& routine) {
    bool ok = routine(image.Plane1(), 1);
    if (ok && image.IsColor()) {
        ok = routine(image.RedPlane(), 2);
        if (ok) ok = routine(image.BluePlane(), 3);
    }
    UpdateProgress(1, 1);
    return ok;
}

// Progress of one plane; a false answer from any worker stops them all.
class TPlaneProgress {
public:
    explicit TPlaneProgress(const TBWImage& plane) { plane.GetChannelIndex(channel_, channels_); }
    bool Report(int total, int position) {
        if (!UpdateProgress(total, position, channel_, channels_)) stopped_ = true;
        return !stopped_;
    }
    bool Stopped() const { return stopped_; }

private:
    int channel_ = 0, channels_ = 0;
    std::atomic<bool> stopped_{false};
};
