#include "plugin/picamdesk/ports/uPortDevice.h"

#include "plugin/picamdesk/ports/uSerialPort.h"
#include "views/controls/QtText.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

#include <algorithm>
#include <string>

namespace {

constexpr int kSerialChoices = 16;

// Devices come and go: the label is read again whenever the row is shown.
class TPortDeviceRow : public QWidget {
public:
    explicit TPortDeviceRow(QComboBox* ports) : QWidget(ports->parentWidget()), ports_(ports), device_(new QLabel(this)) {
        ports->installEventFilter(this); // the names are read again when the list opens
        device_->setObjectName("PortDevice");
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(ports, 1);
        layout->addWidget(device_);
        connect(ports, &QComboBox::currentIndexChanged, this, [this] { ShowDevice(); });
        NameDevices();
        ShowDevice();
    }

protected:
    void showEvent(QShowEvent* event) override {
        NameDevices();
        ShowDevice();
        QWidget::showEvent(event);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == ports_ && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress))
            NameDevices();
        return QWidget::eventFilter(watched, event);
    }

private:
    void NameDevices() {
        const std::vector<std::string> paths = SerialDevicePaths(std::min(ports_->count(), kSerialChoices));
        for (int i = 0; i < static_cast<int>(paths.size()); ++i)
            ports_->setItemText(
                i, Q("COM " + std::to_string(i + 1) + (paths[i].empty() ? "" : "  " + paths[i])));
    }
    void ShowDevice() {
        const int port = ports_->currentIndex() + 1;
        if (port < 1 || port > kSerialChoices) {
            device_->clear();
            return;
        }
        const std::string path = SerialDevicePath(port);
        device_->setText(path.empty() ? "no device" : Q(path));
    }

    QComboBox* ports_;
    QLabel* device_;
};

} // namespace

QWidget* WithPortDevice(QComboBox* ports) { return new TPortDeviceRow(ports); }
