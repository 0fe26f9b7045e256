#include "atlas/uTelescopeLink.h"

#include <cmath>

namespace {

TPluginCommandLink& Link() {
    static TPluginCommandLink link;
    return link;
}

intptr_t Millionths(double degrees) { return static_cast<intptr_t>(std::nearbyint(degrees * 1e6)); }

} // namespace

void SetPluginCommandLink(TPluginCommandLink link) { Link() = std::move(link); }

void TelescopeGoto(double ra, double dec) {
    if (Link()) Link()(2, Millionths(ra), Millionths(dec), 0);
}
