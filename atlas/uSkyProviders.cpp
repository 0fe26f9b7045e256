#include "atlas/uSkyProviders.h"

#include "core/LibFolders.h"
#include "core/uVelmorix.h"

void TSkyProvider::Assign(const TCatalogOptions& options) {
    Folder = AppendBackslash(options.FileDir);
    MinMagnitude = options.MinMag;
    MaxMagnitude = options.MaxMag;
    Epoch = options.EpochMotion;
    BandCode = options.BandCode;
    ShowNonStars = options.ShowNonStars;
}
