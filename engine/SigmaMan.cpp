#include "engine/SigmaMan.h"

#include "engine/SigmaClipFloatLanes.h"
#include "engine/SigmaClipLanes.h"

#include "core/ImaColor.h"
#include "core/LibThreads.h"

#include <emmintrin.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <mutex>
#include <optional>
#include <utility>

static_assert(std::endian::native == std::endian::little, "spill files hold little-endian values");

namespace {

// The windows of all spilled slots together, per combining thread, stay below this.
constexpr int64_t kWindowMemoryPerCombine = 64 << 20;

int32_t ToInt32(float value) {
    const double r = std::nearbyint(static_cast<double>(value));
    if (std::isnan(r)) return 0;
    if (r <= std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    if (r >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(r);
}

// Values converted per work item of the parallel loops.
constexpr int64_t kConvertChunk = 1 << 20;

// Rounded to nearest (ties to even, as nearbyint); NaN and values beyond int32 give INT32_MIN, so
// they fail the 16-bit range test.
__m128i RoundFour(const float* p) { return _mm_cvtps_epi32(_mm_loadu_ps(p)); }

// The values rounded into dst while they fit 0..65535; false, with dst partly written, when one
// does not. One pass: the frames of a stack are nearly always 16-bit counts.
bool Store16BitIfFits(const float* src, uint16_t* dst, int64_t count) {
    const __m128i zero = _mm_setzero_si128(), top = _mm_set1_epi32(65535);
    const __m128i bias = _mm_set1_epi32(32768);
    const __m128i flip = _mm_set1_epi16(static_cast<short>(0x8000));
    __m128i bad = zero;
    int64_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128i lo = RoundFour(src + i), hi = RoundFour(src + i + 4);
        bad = _mm_or_si128(bad, _mm_or_si128(_mm_cmplt_epi32(lo, zero), _mm_cmpgt_epi32(lo, top)));
        bad = _mm_or_si128(bad, _mm_or_si128(_mm_cmplt_epi32(hi, zero), _mm_cmpgt_epi32(hi, top)));
        // 0..65535 shifted into the signed 16-bit range for the saturating pack, then back.
        const __m128i packed = _mm_packs_epi32(_mm_sub_epi32(lo, bias), _mm_sub_epi32(hi, bias));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_xor_si128(packed, flip));
    }
    if (_mm_movemask_epi8(bad) != 0) return false;
    for (; i < count; ++i) {
        const float r = std::nearbyint(src[i]);
        if (!(r >= 0.0f && r <= 65535.0f)) return false;
        dst[i] = static_cast<uint16_t>(r);
    }
    return true;
}

bool WriteAll(int fd, const uint8_t* data, int64_t bytes) {
    while (bytes > 0) {
        const ssize_t done = ::write(fd, data, static_cast<size_t>(std::min<int64_t>(bytes, 1 << 30)));
        if (done <= 0) return false;
        data += done;
        bytes -= done;
    }
    return true;
}

template <class V> void InsertionSort(V* v, int n) {
    for (int i = 1; i < n; ++i) {
        const V x = v[i];
        int j = i - 1;
        while (j >= 0 && v[j] > x) {
            v[j + 1] = v[j];
            --j;
        }
        v[j + 1] = x;
    }
}

// Values farther than halfWidth from the centre are replaced by it; the sum of what is kept.
template <typename TValue, typename TSum>
TSum SumClippedToCentre(TValue* values, int n, TSum centre, TSum halfWidth, TClipCounters& counters) {
    TSum sum = 0;
    int64_t rejected = 0;
    for (int i = 0; i < n; ++i) {
        const TSum v = values[i];
        if (v > centre + halfWidth || v < centre - halfWidth) {
            values[i] = static_cast<TValue>(centre);
            sum += centre;
            ++rejected;
        } else {
            sum += v;
        }
    }
    counters.Total += n;
    counters.Rejected += rejected;
    return sum;
}

} // namespace

std::string PreProcTempFileName(int index) {
    char name[32];
    std::snprintf(name, sizeof name, "PreProc%.4d.tmp", index);
    return name;
}

int64_t SigmaClipValues(int32_t* values, int n, TClipCounters& counters, double k, bool clip) {
    if (n <= 0) return 0;
    if (n == 1) return values[0];
    if (n == 2) {
        const int64_t sum = static_cast<int64_t>(values[0]) + values[1];
        return clip ? sum : sum / 2;
    }
    if (n <= 50)
        InsertionSort(values, n);
    else
        std::sort(values, values + n);
    if (n == 3) return clip ? 3 * static_cast<int64_t>(values[1]) : values[1];
    if (!clip) return values[n / 2];
    const int64_t hi = values[static_cast<int>(std::nearbyint((n - 1) * 0.6666667))];
    const int64_t lo = values[static_cast<int>(std::nearbyint((n - 1) * 0.3333333))];
    const int64_t centre = (hi + lo) / 2;
    const auto halfWidth = static_cast<int64_t>(std::nearbyint(static_cast<double>(hi - lo + 2) * k));
    return SumClippedToCentre(values, n, centre, halfWidth, counters);
}

double SigmaClipValues(float* values, int n, TClipCounters& counters, double k, bool clip) {
    if (n <= 0) return 0;
    if (n == 1) return values[0];
    if (n == 2) {
        const double sum = static_cast<double>(values[0]) + values[1];
        return clip ? sum : sum / 2;
    }
    if (n <= 50)
        InsertionSort(values, n);
    else
        std::sort(values, values + n);
    if (n == 3) return clip ? 3.0 * values[1] : values[1];
    if (!clip) return values[n / 2];
    const double hi = values[static_cast<int>(std::nearbyint((n - 1) * 0.6666667))];
    const double lo = values[static_cast<int>(std::nearbyint((n - 1) * 0.3333333))];
    const double centre = (hi + lo) / 2;
    const double halfWidth = (hi - lo) * k;
    return SumClippedToCentre(values, n, centre, halfWidth, counters);
}

TSigmaMan::TSigmaMan(int budgetMB, std::string folder)
    : budget_(static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(budgetMB) * 1000, 0,
                                                       std::numeric_limits<int32_t>::max()))),
      parentFolder_(std::move(folder)) {
    slots_.reserve(kSigmaMaxImages);
}

TSigmaMan::~TSigmaMan() {
    if (spillFolder_.Path().empty()) return;
    for (int slot = 0; slot < ImageCount(); ++slot)
        if (slots_[slot].Spilled()) ::unlink(SpillFileName(slot).c_str());
    spillFolder_.Remove();
}

std::string TSigmaMan::SpillFileName(int slot) const {
    return spillFolder_.Path().empty() ? std::string() : spillFolder_.Path() + PreProcTempFileName(slot);
}

bool TSigmaMan::AddImage(const TQImage& image) {
    if (ImageCount() >= kSigmaMaxImages) return false;
    const int planes = image.PlaneCount();
    const int64_t pixels = image.GetPixelCount();
    const int64_t values = pixels * planes;
    if (values > std::numeric_limits<int32_t>::max()) return false;
    const int chunks = static_cast<int>((pixels + kConvertChunk - 1) / kConvertChunk);
    // The value range of chunk c % chunks of plane c / chunks + 1.
    const auto range = [&](int c, int64_t& first, int64_t& count) {
        first = (c % chunks) * kConvertChunk;
        count = std::min(kConvertChunk, pixels - first);
    };
    // Floating-point images keep their fractions: normalised flats hold values between 0 and 1.
    const bool floating = image.RealFloat;
    TSlot slot;
    slot.ValueCount = static_cast<int32_t>(values);
    // The values stored as kind, chunk by chunk; false when a 16-bit store meets a value outside it.
    const auto store = [&](TSigmaStorage kind) {
        slot.Kind = kind;
        slot.Data = AllocPlaneArray<uint8_t>(static_cast<size_t>(values * slot.ValueBytes()));
        if (!slot.Data) return false;
        uint8_t* const data = slot.Data.get();
        std::atomic<bool> outside{false};
        ParallelFor(chunks * planes, [&](int c) {
            int64_t first = 0, count = 0;
            range(c, first, count);
            const float* src = image.Plane(c / chunks + 1)->Data() + first;
            const int64_t at = (c / chunks) * pixels + first;
            if (kind == skMemoryFloat) {
                // NaN, which has no place in the ordering, counts as 0 as it does for integers.
                float* dst = reinterpret_cast<float*>(data) + at;
                for (int64_t i = 0; i < count; ++i) dst[i] = std::isnan(src[i]) ? 0.0f : src[i];
            } else if (kind == skMemory16) {
                if (!outside.load(std::memory_order_relaxed) &&
                    !Store16BitIfFits(src, reinterpret_cast<uint16_t*>(data) + at, count))
                    outside.store(true, std::memory_order_relaxed);
            } else {
                int32_t* dst = reinterpret_cast<int32_t*>(data) + at;
                for (int64_t i = 0; i < count; ++i) dst[i] = ToInt32(src[i]);
            }
        });
        return !outside.load();
    };
    bool stored = store(floating ? skMemoryFloat : skMemory16);
    // A value beyond 0..65535: the frame is kept in 32 bits instead.
    if (!stored && !floating && slot.Data) {
        slot.Data.reset();
        stored = store(skMemory32);
    }
    if (!stored) return false;
    const int64_t bytes = values * slot.ValueBytes();
    const auto units = static_cast<int32_t>(std::min<int64_t>(bytes / 1000, std::numeric_limits<int32_t>::max()));
    slots_.push_back(std::move(slot));
    storedSize_ = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(storedSize_) + units,
                                                         std::numeric_limits<int32_t>::max()));
    if (storedSize_ > budget_ && !SpillToFile(ImageCount() - 1)) {
        slots_.pop_back();
        storedSize_ -= units;
        return false;
    }
    return true;
}

bool TSigmaMan::SpillToFile(int slot) {
    if (!spillFolder_.Make(parentFolder_)) return false;
    TSlot& s = slots_[slot];
    const std::string name = SpillFileName(slot);
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool written = WriteAll(fd, s.Data.get(), static_cast<int64_t>(s.ValueCount) * s.ValueBytes());
    if (::close(fd) != 0 || !written) {
        ::unlink(name.c_str());
        return false;
    }
    s.Kind = s.Kind == skMemory16 ? skFile16 : s.Kind == skMemoryFloat ? skFileFloat : skFile32;
    s.Data.reset();
    return true;
}

bool TSigmaMan::OpenSpillFiles(std::vector<TPositionedFile>& handles) {
    handles.clear();
    handles.resize(slots_.size());
    bool ok = true;
    for (int slot = 0; slot < ImageCount(); ++slot) {
        TSlot& s = slots_[slot];
        if (!s.Spilled()) continue;
        if (s.Kind == skUnusable || !handles[slot].Open(SpillFileName(slot))) {
            s.Kind = skUnusable;
            ok = false;
        }
    }
    return ok;
}

template <class V> V TSigmaMan::ValueAt(int slot, const uint8_t* source, int j) const {
    switch (slots_[slot].Kind) {
    case skMemory16:
    case skFile16: return static_cast<V>(reinterpret_cast<const uint16_t*>(source)[j]);
    case skMemoryFloat:
    case skFileFloat: return static_cast<V>(reinterpret_cast<const float*>(source)[j]);
    default: return static_cast<V>(reinterpret_cast<const int32_t*>(source)[j]);
    }
}

void TSigmaMan::CombineBlock(int block, int mode, double k, int valueCount, const std::vector<TPositionedFile>& handles,
                             std::vector<int32_t>& window, TSigmaClipLanes* lanes,
                             TSigmaClipFloatLanes* floatLanes, TQImage& result, TClipCounters& counters,
                             bool& readError) const {
    const int n = ImageCount();
    const int64_t first = static_cast<int64_t>(block) * kSigmaWindowValues;
    const int count = static_cast<int>(std::min<int64_t>(kSigmaWindowValues, valueCount - first));
    // Where each slot's values of this block start.
    std::vector<const uint8_t*> sources(n);
    bool floating = false;
    int spilled = 0;
    for (int slot = 0; slot < n; ++slot) {
        const TSlot& s = slots_[slot];
        floating = floating || s.Floating();
        if (!s.Spilled()) {
            sources[slot] = s.Data.get() + first * s.ValueBytes();
            continue;
        }
        auto* target = reinterpret_cast<uint8_t*>(window.data() + static_cast<size_t>(spilled++) * kSigmaWindowValues);
        if (!handles[slot].ReadExactlyAt(target, static_cast<int64_t>(count) * s.ValueBytes(), first * s.ValueBytes())) {
            readError = true;
            return;
        }
        sources[slot] = target;
    }
    // The result pixel of value first + j, walked in step with j.
    const int64_t pixels = result.GetPixelCount();
    int plane = static_cast<int>(first / pixels) + 1;
    int64_t offset = first % pixels;
    float* out = result.Plane(plane)->Data();
    const auto put = [&](float value) {
        out[offset] = value;
        if (++offset == pixels && plane < result.PlaneCount()) {
            offset = 0;
            out = result.Plane(++plane)->Data();
        }
    };
    const auto putWhole = [&](int64_t r) {
        const double m = mode == cmClippedMean ? static_cast<double>(r) / n : static_cast<double>(r);
        put(static_cast<float>(std::fabs(m) < 1e9 ? std::nearbyint(m) : m));
    };
    const auto real = [&](double r) { return static_cast<float>(mode == cmClippedMean ? r / n : r); };
    const auto putReal = [&](double r) { put(real(r)); };
    std::vector<int32_t> values(floating ? 0 : n);
    std::vector<float> reals(floating ? n : 0);
    const auto combineReal = [&](int at) {
        for (int slot = 0; slot < n; ++slot) reals[slot] = ValueAt<float>(slot, sources[slot], at);
        return SigmaClipValues(reals.data(), n, counters, k, mode != cmMedian);
    };
    int j = 0;
    if (lanes != nullptr) {
        std::vector<const uint16_t*> sources16(n);
        for (int slot = 0; slot < n; ++slot) sources16[slot] = reinterpret_cast<const uint16_t*>(sources[slot]);
        int64_t results[TSigmaClipLanes::kPixels];
        int64_t rejected = 0;
        for (; j + TSigmaClipLanes::kPixels <= count; j += TSigmaClipLanes::kPixels) {
            lanes->Combine(sources16.data(), j, results, rejected);
            for (const int64_t r : results) putWhole(r);
        }
        if (mode != cmMedian) {
            counters.Total += static_cast<int64_t>(j) * n;
            counters.Rejected += rejected;
        }
    }
    if (floatLanes != nullptr) {
        std::vector<const void*> sourcesAny(sources.begin(), sources.end());
        std::vector<TLaneValues> kinds(n);
        for (int slot = 0; slot < n; ++slot) {
            const TSlot& s = slots_[slot];
            kinds[slot] = s.Floating() ? TLaneValues::Float
                          : s.ValueBytes() == 2 ? TLaneValues::Unsigned16 : TLaneValues::Signed32;
        }
        double results[TSigmaClipFloatLanes::kMaxGroups * 8];
        uint8_t unsettled[TSigmaClipFloatLanes::kMaxGroups];
        int64_t rejected = 0, settled = 0;
        // Dividing by 1 changes no bits.
        const double divisor = mode == cmClippedMean ? n : 1;
        while (count - j >= 8) {
            // A run ends with the block and with the result's plane.
            const int64_t room = std::min<int64_t>(count - j, pixels - offset);
            const int groups = static_cast<int>(std::min<int64_t>(room / 8, TSigmaClipFloatLanes::kMaxGroups));
            if (groups == 0) {
                for (const int64_t end = j + room; j < end; ++j) putReal(combineReal(j));
                continue;
            }
            floatLanes->Combine(sourcesAny.data(), kinds.data(), j, groups, results, unsettled, rejected);
            TSigmaClipFloatLanes::StoreDivided(results, groups * 8, divisor, out + offset);
            for (int g = 0; g < groups; ++g) {
                settled += 8 - std::popcount(unsettled[g]);
                for (int l = 0; l < 8; ++l)
                    if ((unsettled[g] >> l & 1) != 0) out[offset + 8 * g + l] = real(combineReal(j + 8 * g + l));
            }
            j += groups * 8;
            offset += groups * 8;
            if (offset == pixels && plane < result.PlaneCount()) {
                offset = 0;
                out = result.Plane(++plane)->Data();
            }
        }
        if (mode != cmMedian) {
            counters.Total += settled * n;
            counters.Rejected += rejected;
        }
    }
    for (; j < count; ++j) {
        if (floating) {
            putReal(combineReal(j));
            continue;
        }
        for (int slot = 0; slot < n; ++slot) values[slot] = ValueAt<int32_t>(slot, sources[slot], j);
        putWhole(SigmaClipValues(values.data(), n, counters, k, mode != cmMedian));
    }
}

bool TSigmaMan::Combine(int mode, TQImage& result, double k) {
    const int n = ImageCount();
    if (n == 0) return false;
    int64_t valueCount = result.GetPixelCount() * result.PlaneCount();
    int spilled = 0;
    for (const TSlot& s : slots_) {
        valueCount = std::min<int64_t>(valueCount, s.ValueCount);
        spilled += s.Spilled() ? 1 : 0;
    }
    std::vector<TPositionedFile> handles;
    bool ok = OpenSpillFiles(handles);
    if (ok) {
        const int blocks = static_cast<int>((valueCount + kSigmaWindowValues - 1) / kSigmaWindowValues);
        const int64_t windowBytes = static_cast<int64_t>(spilled) * kSigmaWindowValues * sizeof(int32_t);
        const int64_t memoryWorkers = windowBytes == 0 ? blocks : std::max<int64_t>(1, kWindowMemoryPerCombine / windowBytes);
        const int workers = static_cast<int>(std::max<int64_t>(1, std::min<int64_t>({ThreadCount(), blocks, memoryWorkers})));
        std::mutex lock;
        bool readError = false;
        TSyncCounter counter(workers);
        // 16-bit slots, the usual camera frames, go sixteen pixels at a time.
        const bool sixteen = std::all_of(slots_.begin(), slots_.end(),
                                         [](const TSlot& s) { return s.Kind == skMemory16 || s.Kind == skFile16; });
        const bool useLanes = sixteen && n >= 4 && TSigmaClipLanes::Available();
        // Float frames (calibrated frames, normalised flats) too, whatever the other slots hold.
        const bool floating = std::any_of(slots_.begin(), slots_.end(), [](const TSlot& s) { return s.Floating(); });
        const bool useFloatLanes = floating && n >= 4 && TSigmaClipLanes::Available();
        counter.ParCall([&] {
            std::vector<int32_t> window(static_cast<size_t>(spilled) * kSigmaWindowValues);
            std::optional<TSigmaClipLanes> lanes;
            if (useLanes) lanes.emplace(n, k, mode != cmMedian);
            std::optional<TSigmaClipFloatLanes> floatLanes;
            if (useFloatLanes) floatLanes.emplace(n, k, mode != cmMedian);
            TClipCounters local;
            bool failed = false;
            for (int b = counter.NextIndex(); b < blocks && !failed; b = counter.NextIndex())
                CombineBlock(b, mode, k, static_cast<int>(valueCount), handles, window, lanes ? &*lanes : nullptr,
                             floatLanes ? &*floatLanes : nullptr, result, local, failed);
            std::lock_guard guard(lock);
            counters_.Total += local.Total;
            counters_.Rejected += local.Rejected;
            readError = readError || failed;
        });
        ok = !readError;
    }
    return ok;
}
