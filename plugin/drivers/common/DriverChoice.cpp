#include "plugin/drivers/common/DriverChoice.h"

#include "views/platform/AlpacaChooser.h"

#include <QApplication>
#include <QComboBox>
#include <QSettings>

namespace {

QString Key(const char* kind, int role) { return QString("%1/%2").arg(kind, role == 1 ? "guide" : "imaging"); }

} // namespace

std::string RememberedCamera(const char* kind, int role) {
    QSettings settings("Tavro", "Velmorix cameras");
    return settings.value(Key(kind, role)).toString().toStdString();
}

void RememberCamera(const char* kind, int role, const std::string& id) {
    QSettings settings("Tavro", "Velmorix cameras");
    settings.setValue(Key(kind, role), QString::fromStdString(id));
}

bool ChooseCamera(const char* kind, bool indi, int role, bool silent, std::string& id, std::string& error) {
    const std::string remembered = RememberedCamera(kind, role);
    if (silent && !remembered.empty()) {
        id = remembered;
        return true;
    }
    if (QApplication::instance() == nullptr || silent) {
        error = std::string("No ") + kind + " camera chosen yet";
        return false;
    }
    TAlpacaChooser chooser("Camera", remembered, QApplication::activeWindow());
    if (remembered.empty()) chooser.Route->setCurrentIndex(indi ? 1 : 0);
    chooser.Route->setEnabled(false); // each driver has its own route
    chooser.GuideHeads = indi && role == 1;
    if (chooser.exec() != QDialog::Accepted || chooser.ChosenId().empty()) {
        error = "No camera chosen";
        return false;
    }
    id = chooser.ChosenId();
    RememberCamera(kind, role, id);
    return true;
}
