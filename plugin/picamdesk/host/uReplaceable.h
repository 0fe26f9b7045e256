#pragma once
// A process-wide object with a built-in default that a test can replace with its own.
#include <utility>

template <class T, class TDefault> class TReplaceable {
public:
    T& Get() {
        static TDefault fallback;
        return installed_ != nullptr ? *installed_ : fallback;
    }
    // Null restores the default; returns the previous one (null for the default).
    T* Set(T* object) { return std::exchange(installed_, object); }

private:
    T* installed_ = nullptr;
};
