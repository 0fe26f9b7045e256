#pragma once
// The calibration dialog's "Find" through the atlas's Find dialog: a minor planet found there
// gives its apparent motion at the dialog's date.
class QWidget;

// The Find dialog is centred on the owner.
void InstallMinorPlanetFinder(QWidget& owner);
void RemoveMinorPlanetFinder();
