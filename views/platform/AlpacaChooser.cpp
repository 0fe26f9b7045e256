#include "views/platform/AlpacaChooser.h"

#include "views/platform/IndiDevices.h"

#include "core/LibStrings.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The usual port of these servers.
constexpr const char* kAlpacaDefaultServer = "localhost:11111";

TAlpacaChooserRunner& ChooserRunner() {
    static TAlpacaChooserRunner runner;
    return runner;
}

class TChooserObject final : public TAutomationObject {
public:
    TAutomationResult Get(const std::string& member) override {
        if (UpperCaseAscii(member) == "DEVICETYPE") return TAutomationResult::Success(deviceType_);
        return TAutomationResult::Failure("Unknown name: " + member);
    }

    TAutomationResult Put(const std::string& member, const TAutomationValue& value) override {
        const auto* text = std::get_if<std::string>(&value);
        if (UpperCaseAscii(member) != "DEVICETYPE")
            return TAutomationResult::Failure("Unknown name: " + member);
        if (text == nullptr) return TAutomationResult::Failure("Type mismatch");
        deviceType_ = *text;
        return TAutomationResult::Success();
    }

    TAutomationResult Call(const std::string& member,
                           const std::vector<TAutomationValue>& arguments) override {
        if (UpperCaseAscii(member) != "CHOOSE") return TAutomationResult::Failure("Unknown name: " + member);
        const std::string* remembered = arguments.empty() ? nullptr : std::get_if<std::string>(&arguments[0]);
        if (arguments.size() > 1 || (!arguments.empty() && remembered == nullptr))
            return TAutomationResult::Failure("Type mismatch");
        TAlpacaChooser chooser(deviceType_, remembered == nullptr ? std::string() : *remembered,
                               QApplication::activeWindow());
        const TAlpacaChooserRunner& runner = ChooserRunner();
        const bool accepted = runner ? runner(chooser) : chooser.exec() == QDialog::Accepted;
        return TAutomationResult::Success(accepted ? chooser.ChosenId() : std::string());
    }

private:
    std::string deviceType_ = "Telescope";
};

} // namespace

TAlpacaChooser::TAlpacaChooser(const std::string& deviceType, const std::string& rememberedId,
                               QWidget* parent)
    : QDialog(parent), deviceType_(deviceType), rememberedId_(rememberedId) {
    setWindowTitle(QString::fromStdString("Choose the " + deviceType + " device"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QString::fromStdString("Device type: " + deviceType), this));
    auto* serverRow = new QHBoxLayout;
    Route = new QComboBox(this);
    Route->addItems({"Alpaca", "INDI"});
    serverRow->addWidget(Route);
    serverRow->addWidget(new QLabel("Server (host:port)", this));
    TAlpacaAddress remembered;
    Server = new QLineEdit(this);
    Server->setText(ParseAlpacaId(rememberedId, remembered)
                        ? QString::fromStdString(AlpacaServerText(remembered.Host, remembered.Port))
                        : kAlpacaDefaultServer);
    if (const std::string indiServer = IndiServerOfId(rememberedId); !indiServer.empty()) {
        Route->setCurrentIndex(1);
        Server->setText(QString::fromStdString(indiServer));
    }
    connect(Route, &QComboBox::currentIndexChanged, this, [this](int route) {
        Server->setText(route == 1 ? kIndiDefaultServer : kAlpacaDefaultServer);
        Devices->clear();
        found_.clear();
    });
    serverRow->addWidget(Server, 1);
    SearchButton = new QPushButton("Search", this);
    serverRow->addWidget(SearchButton);
    layout->addLayout(serverRow);
    Devices = new QListWidget(this);
    layout->addWidget(Devices, 1);
    Status = new QLabel(this);
    layout->addWidget(Status);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    OkButton = buttons->button(QDialogButtonBox::Ok);
    OkButton->setEnabled(false);
    layout->addWidget(buttons);
    connect(SearchButton, &QPushButton::clicked, this, &TAlpacaChooser::Search);
    connect(Server, &QLineEdit::returnPressed, this, &TAlpacaChooser::Search);
    connect(Devices, &QListWidget::currentRowChanged, this,
            [this](int row) { OkButton->setEnabled(row >= 0); });
    connect(Devices, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    resize(420, 300);
}

void TAlpacaChooser::Search() {
    Devices->clear();
    found_.clear();
    std::string host;
    int port = 0;
    if (!ParseAlpacaServer(Server->text().toStdString(), host, port)) {
        Status->setText("Give the server as host:port");
        return;
    }
    if (Route->currentIndex() == 1) {
        std::vector<std::pair<std::string, std::string>> choices; // id, label
        std::string status;
        ListIndiChoices(host, port, deviceType_, choices, status, GuideHeads);
        for (const auto& [id, label] : choices) {
            found_.push_back(id);
            Devices->addItem(QString::fromStdString(label));
            if (id == rememberedId_) Devices->setCurrentRow(Devices->count() - 1);
        }
        Status->setText(QString::fromStdString(status));
        return;
    }
    std::vector<TAlpacaDevice> devices;
    std::string error;
    if (!ListAlpacaDevices(host, port, devices, error)) {
        Status->setText(QString::fromStdString("No answer: " + error));
        return;
    }
    TAlpacaAddress remembered;
    const bool hasRemembered = ParseAlpacaId(rememberedId_, remembered);
    for (const TAlpacaDevice& device : devices) {
        if (UpperCaseAscii(device.Type) != UpperCaseAscii(deviceType_)) continue;
        const TAlpacaAddress address{host, port, device.Type, device.Number};
        found_.push_back(AlpacaId(address));
        Devices->addItem(QString::fromStdString(device.Name + " (" + std::to_string(device.Number) + ")"));
        if (hasRemembered && AlpacaId(address) == AlpacaId(remembered))
            Devices->setCurrentRow(Devices->count() - 1);
    }
    Status->setText(found_.empty() ? QString::fromStdString("No " + deviceType_ + " on this server")
                                   : QString("%1 found").arg(found_.size()));
}

std::string TAlpacaChooser::ChosenId() const {
    const int row = Devices->currentRow();
    return row >= 0 && row < static_cast<int>(found_.size()) ? found_[static_cast<size_t>(row)] : std::string();
}

TAlpacaChooserRunner SetAlpacaChooserRunner(TAlpacaChooserRunner runner) {
    TAlpacaChooserRunner previous = std::move(ChooserRunner());
    ChooserRunner() = std::move(runner);
    return previous;
}

void RegisterAlpacaClasses() {
    RegisterAutomationClass(kAlpacaPrefix, [](const std::string& id) { return CreateAlpacaDevice(id); });
    RegisterAutomationClass(kAlpacaChooserId,
                            [](const std::string&) { return std::make_unique<TChooserObject>(); });
}
