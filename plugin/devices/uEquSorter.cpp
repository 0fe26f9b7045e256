#include "plugin/devices/uEquSorter.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>

double StepCost(const TEquCoord& a, const TEquCoord& b) {
    const double dDec = std::fabs(static_cast<double>(a.Dec) - b.Dec);
    const double dRa = std::fabs(static_cast<double>(a.Ra) - b.Ra);
    const double c = std::min(dDec, dRa) / 8 + std::max(dDec, dRa);
    return c + c * c / 8;
}

void TEquSorter::Add(const std::string& name, double ra, double dec) {
    TEquCoord item;
    item.Name = name;
    item.Ra = static_cast<float>(ra);
    item.Dec = static_cast<float>(dec);
    // Compared as a double so that NaN and huge values land in a valid band.
    const double band = std::trunc(static_cast<double>(item.Ra) / 15);
    item.Band = band >= 1 ? static_cast<int>(std::min(band, 23.0)) : 0;
    items_.push_back(std::move(item));
}

double TEquSorter::BandKey(const TEquCoord& item) {
    const double key = 230000.0 - 10000.0 * item.Band;
    return item.Band % 2 == 0 ? key - item.Dec : key + item.Dec;
}

void TEquSorter::Sort() {
    // A NaN key would break the sort's ordering: such targets go to the end.
    const auto key = [](const TEquCoord& item) {
        const double k = BandKey(item);
        return std::isnan(k) ? -HUGE_VAL : k;
    };
    std::sort(items_.begin(), items_.end(), [&](const TEquCoord& a, const TEquCoord& b) { return key(a) > key(b); });
}

double TEquSorter::PathCost(int first, int last) const {
    first = std::max(first, 0);
    last = std::min(last, Count() - 2);
    double cost = 0;
    for (int k = first; k <= last; ++k) cost += StepCost(items_[k], items_[k + 1]);
    return cost;
}

void TEquSorter::Optimize() {
    const int count = Count();
    if (count < 4) return;
    std::uniform_int_distribution<int> pickStart(0, count - 2);
    std::uniform_int_distribution<int> pickReach(0, count / 8 + 3);
    for (int trial = 0; trial < 4000000; ++trial) {
        const int b = pickStart(random_);
        const int i = b + 1;
        const int j = i + pickReach(random_);
        if (j >= count - 1 || items_[i].Band != items_[j].Band) continue;
        const double before = PathCost(b, j);
        std::swap(items_[i], items_[j]);
        if (PathCost(b, j) > before) std::swap(items_[i], items_[j]);
    }
}
