#pragma once
// The real frames of the workplace, relative to VELMORIX_SHARED_DATA: the 2MASS pair and the
// frames of five sources with plate-solving truths.
inline constexpr const char* kWorkplaceFrames[] = {
    "real/gc_2mass_h.fits",           "real/gc_2mass_j.fits",           "real2/HATP-32171220013343.fits",
    "real2/HATP-32171220042112.fits", "real2/HATP-32171220070912.fits", "real2/anet_apod1_ngc2264.jpg",
    "real2/anet_m44_plate_1910.jpg",  "real2/cedar_pleiades.jpg",       "real2/stel_barnard150.png",
    "real2/stel_ic443-vasey.png",     "real2/stel_m13.png",             "real2/stel_m17.png",
    "real2/stel_m33.png",             "real2/stel_m44.png"};
