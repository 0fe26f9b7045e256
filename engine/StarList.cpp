#include "engine/StarList.h"

#include "core/LibNumeric.h"
#include "engine/LibLinearSystem.h"

#include <cmath>
#include <cstdlib>
#include <utility>

TStarItem InitStarItem(int32_t x, int32_t y, float sky, uint8_t r1, uint8_t r2, uint8_t r3) {
    TStarItem item;
    item.X = x;
    item.Y = y;
    item.Sky = sky;
    item.R1 = r1;
    item.R2 = r2;
    item.R3 = r3;
    return item;
}

TStarList::TStarList() { items_.reserve(20); }

void TStarList::Clear() {
    items_.clear();
    nextId_ = 1;
}

void TStarList::Add(const TStarItem& item) {
    if (items_.size() == items_.capacity()) items_.reserve(2 * items_.size());
    items_.push_back(item);
    items_.back().Id = nextId_++;
}

void TStarList::AddStar(int32_t x, int32_t y, double sky, uint8_t r1, uint8_t r2, uint8_t r3) {
    Add(InitStarItem(x, y, static_cast<float>(sky), r1, r2, r3));
}

void TStarList::AddCatalogStar(double xc, double yc, double ra, double dec) {
    TStarItem item = InitStarItem(static_cast<int32_t>(SafeRound(xc)), static_cast<int32_t>(SafeRound(yc)), 0, 0, 0, 0);
    item.Xc = static_cast<float>(xc);
    item.Yc = static_cast<float>(yc);
    item.Ra = ra;
    item.Dec = dec;
    item.FlagA = true;
    Add(item);
}

bool TStarList::GetPosition(int index, int32_t& x, int32_t& y) const {
    if (index < 0 || index >= Count()) return false;
    const TStarItem& s = (*this)[index];
    if (s.Xc > 0 && s.Yc > 0) {
        x = static_cast<int32_t>(SafeRound(s.Xc));
        y = static_cast<int32_t>(SafeRound(s.Yc));
    } else {
        x = s.X;
        y = s.Y;
    }
    return true;
}

void TStarList::Delete(int index) {
    if (index < 0 || index >= Count()) return;
    items_.erase(items_.begin() + index);
}

void TStarList::SetCount(int n) {
    if (n >= 0 && n < Count()) items_.resize(static_cast<std::size_t>(n));
}

int TStarList::FindNear(int32_t x, int32_t y, int32_t tolerance) const {
    for (int i = 0; i < Count(); ++i) {
        const TStarItem& s = (*this)[i];
        if (std::llabs(int64_t{s.X} - x) <= tolerance && std::llabs(int64_t{s.Y} - y) <= tolerance) return i;
    }
    return -1;
}

bool TStarList::DeleteNear(int32_t x, int32_t y) {
    const int i = FindNear(x, y, 2);
    if (i < 0) return false;
    Delete(i);
    return true;
}

int TStarList::CountAstrometric() const {
    int n = 0;
    for (const TStarItem& s : items_) n += s.FlagA;
    return n;
}

int TStarList::CountPhotometric() const {
    int n = 0;
    for (const TStarItem& s : items_) n += s.FlagP;
    return n;
}

int TStarList::FirstUnidentified() const {
    for (int i = 0; i < Count(); ++i)
        if (!(*this)[i].FlagA && !(*this)[i].FlagP) return i;
    return -1;
}

void TStarList::MarkObjectStar(int index) {
    for (int i = 0; i < Count(); ++i) (*this)[i].Reference = i != index;
}

void TStarList::SortByFlux() {
    if (Count() > 1) QuickSortByFlux(0, Count() - 1);
}

// Hoare partition on the middle element; the scans stop at values that are not strictly on their
// side, so values that do not compare (NaN) cannot run them past the range.
void TStarList::QuickSortByFlux(int lo, int hi) {
    while (lo < hi) {
        int i = lo;
        int j = hi;
        const double pivot = items_[static_cast<std::size_t>((lo + hi) / 2)].Adu;
        do {
            while (items_[static_cast<std::size_t>(i)].Adu > pivot) ++i;
            while (items_[static_cast<std::size_t>(j)].Adu < pivot) --j;
            if (i <= j) {
                std::swap(items_[static_cast<std::size_t>(i)], items_[static_cast<std::size_t>(j)]);
                ++i;
                --j;
            }
        } while (i <= j);
        if (lo < j) QuickSortByFlux(lo, j);
        lo = i;
    }
}

void TStarList::CopyTo(TStarList& destination) const {
    if (&destination == this) return;
    destination.Clear();
    for (const TStarItem& s : items_) destination.Add(s);
    destination.StarsPerImage = StarsPerImage;
}

void TStarList::CopyToGlobal() const { CopyTo(GlobalStarList()); }

void TStarList::CopyFromGlobal() { GlobalStarList().CopyTo(*this); }

bool TStarList::FitMagnitudeScale(double (&coefficients)[2]) const {
    coefficients[0] = coefficients[1] = 0;
    if (CountPhotometric() < 2) return false;
    double n = 0, sx = 0, sxx = 0, sy = 0, sxy = 0;
    for (const TStarItem& s : items_) {
        if (!s.FlagP) continue;
        const double x = s.Adu > 0 ? std::log(s.Adu) : -99.0;
        n += 1;
        sx += x;
        sxx += x * x;
        sy += s.Mag;
        sxy += x * s.Mag;
    }
    double matrix[4] = {n, sx, sx, sxx};
    double rhs[2] = {sy, sxy};
    if (!SolveLinearSystem(matrix, 2, rhs, 1)) return false;
    coefficients[0] = rhs[0];
    coefficients[1] = rhs[1];
    return true;
}

TStarList& GlobalStarList() {
    static TStarList list;
    return list;
}

double FluxToMagnitude(const double (&coefficients)[2], double flux) {
    if (flux <= 0) return -99;
    return coefficients[0] + coefficients[1] * std::log(flux);
}
