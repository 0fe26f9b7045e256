#include "app/commands/uMinorPlanetFinder.h"

#include "atlas/qt/fGoto.h"
#include "atlas/uMinorPlanets.h"
#include "dialogs/calibration/fPreproc.h"

#include <QPointer>
#include <QWidget>

namespace {

class TAtlasFinder : public TMinorPlanetFinder {
public:
    bool FindMotion(double& motion, double& angle) override {
        if (ShowFindDialog(owner_, 0, 0) != 1) return false;
        const TFormGoto* dialog = FindDialog();
        const int found = dialog != nullptr ? dialog->FoundMinorPlanet() : -1;
        return found >= 0 && MinorPlanets().GetMotion(found, dialog->GetJulianDate(), motion, angle);
    }
    QPointer<QWidget> owner_;
};

TAtlasFinder finder;

} // namespace

void InstallMinorPlanetFinder(QWidget& owner) {
    finder.owner_ = &owner;
    PreprocDoors().Finder = &finder;
}

void RemoveMinorPlanetFinder() {
    if (PreprocDoors().Finder == &finder) PreprocDoors().Finder = nullptr;
    finder.owner_ = nullptr;
}
