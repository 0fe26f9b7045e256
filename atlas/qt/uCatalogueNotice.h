#pragma once
// The atlas' word on a chosen star catalogue that was not found: a box beside the chart, left open
// while the user works on, with the catalogue's help page behind its Help button and F1.
#include "atlas/uCatalogGuide.h"

class QWidget;

// Shown once the owner's events run, so that it opens above a window still being shown.
void ShowCatalogueNotice(QWidget& owner, const TCatalogueNotice& notice);
