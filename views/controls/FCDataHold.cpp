#include "views/controls/FCDataHold.h"

// A deep copy, so later changes to the caller's picture do not reach the holder.
void TBMPDat::SetBitmap(const QImage& bitmap) { bitmap_ = bitmap.copy(); }
