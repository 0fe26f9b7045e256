// The program's own camera routes in the real program, used as a person uses them: the driver
// picked in the panel, its device picked in the chooser the driver shows, and a series of 20
// frames saved by the panel's series with autosave. Every file passes fitsverify and carries the
// same header keys as the built-in simulator's frames. Debian's indiserver and simulators serve
// the INDI camera, a loopback peer the Alpaca camera.
#include "tests/app/PluginInHost.h"
#include "tests/plugin/drivers/AlpacaCameraPeer.h"
#include "tests/views/platform/indi/IndiServer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

namespace {

constexpr int kSeriesLength = 20;

bool HaveProgram(const char* name) { return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0; }

// The keys of a FITS file's primary header but BZERO and BSCALE, which the program writes where
// a frame's counts need unsigned 16-bit samples: frames of one camera differ in them.
std::set<std::string> HeaderKeys(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::set<std::string> keys;
    char card[81] = {};
    while (in.read(card, 80)) {
        std::string key(card, 8);
        key.erase(key.find_last_not_of(' ') + 1);
        if (key == "END") break;
        if (!key.empty() && key != "COMMENT" && key != "HISTORY" && key != "BZERO" && key != "BSCALE") keys.insert(key);
    }
    return keys;
}

std::string Joined(const std::set<std::string>& keys) {
    std::string text;
    for (const std::string& key : keys) text += key + " ";
    return text;
}

struct CameraRoutes : ::testing::Test, TPluginInHost {
    QWidget* panel = nullptr;
    std::string frames;

    void SetUp() override {
        Open();
        main->Item("CCDCamera1")->trigger();
        panel = PluginWidget("FormQCCD");
        frames = home.root + "frames/";
        std::filesystem::create_directories(frames);
    }
    void TearDown() override { Close(); }

    // The modal windows answered as a person answers them: the driver's chooser with Search, the
    // device's row and OK; any other closed, its texts kept.
    void AnswerModals() {
        auto* timer = new QTimer(panel);
        QObject::connect(timer, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal == nullptr || waitingForList) return;
            auto* dialog = qobject_cast<QDialog*>(modal);
            auto* list = modal->findChild<QListWidget*>();
            auto* address = modal->findChild<QLineEdit*>();
            if (dialog == nullptr || list == nullptr || address == nullptr || chooserLabel.empty()) {
                QStringList texts{modal->windowTitle()};
                for (QLabel* label : modal->findChildren<QLabel*>()) texts << label->text();
                closed.push_back(texts.join(" | ").toStdString());
                modal->close();
                return;
            }
            address->setText(QString::fromStdString(chooserServer));
            for (QPushButton* button : modal->findChildren<QPushButton*>())
                if (button->text() == "Search") button->click();
            // The INDI route lists on a worker: the dialog's events run until the row comes. This
            // timer is not answered again meanwhile.
            const QString wanted = QString::fromStdString(chooserLabel);
            waitingForList = true;
            QElapsedTimer waited;
            waited.start();
            while (list->findItems(wanted, Qt::MatchExactly).isEmpty() && waited.elapsed() < 30000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            waitingForList = false;
            const QList<QListWidgetItem*> rows = list->findItems(wanted, Qt::MatchExactly);
            chooserLabel.clear();
            if (rows.isEmpty()) {
                closed.push_back("chooser without the device");
                dialog->reject();
                return;
            }
            list->setCurrentItem(rows[0]);
            dialog->accept();
        });
        timer->start(20);
    }
    std::string chooserServer, chooserLabel;
    bool waitingForList = false;
    std::vector<std::string> closed;

    template <class T> T* Tagged(int tag) const {
        for (T* control : panel->findChildren<T*>())
            if (control->property("tag").toInt() == tag) return control;
        return nullptr;
    }

    // Picks the driver, then the device in its chooser; true once the panel may start.
    bool ChooseCamera(const char* driver, const std::string& server, const std::string& label) {
        Control<QComboBox>("CBCCD")->setCurrentText(driver);
        EXPECT_EQ(Control<QComboBox>("CBCCD")->currentText().toStdString(), driver) << "the panel lists no such driver";
        chooserServer = server;
        chooserLabel = label;
        boxes.clear();
        Control<QPushButton>("ButCheckCCD")->click();
        const bool ready = Control<QPushButton>("ButStart")->isEnabled();
        QStringList told;
        for (const std::string& box : boxes) told << QString::fromStdString(box);
        for (const std::string& text : closed) told << QString::fromStdString(text);
        EXPECT_TRUE(ready) << driver << ": " << told.join(" | ").toStdString();
        return ready;
    }

    // A series of 20 frames with autosave; the saved files, in order.
    std::vector<std::string> TakeSeries(const std::string& name) {
        Control<QCheckBox>("Background")->setChecked(false);
        Control<QComboBox>("ExposureBox")->setCurrentText("0.01");
        Control<QLineEdit>("ObjectEdit")->setText("M 57");
        for (QTabWidget* pages : panel->findChildren<QTabWidget*>())
            for (int i = 0; i < pages->count(); ++i)
                if (pages->tabText(i) == "Sequence") pages->setCurrentIndex(i);
        Tagged<QLineEdit>(1030)->setText(QString::fromStdString(frames));
        Tagged<QLineEdit>(1031)->setText(QString::fromStdString(name));
        Tagged<QLineEdit>(1032)->setText("1");
        Tagged<QLineEdit>(1035)->setText(QString::number(kSeriesLength));
        Tagged<QCheckBox>(1036)->setChecked(true);
        auto* start = Control<QPushButton>("ButStart");
        EXPECT_EQ(start->text(), "START SEQ");
        start->click();
        const auto path = [&](int number) {
            char file[64];
            std::snprintf(file, sizeof file, "%s%03d.fit", name.c_str(), number);
            return frames + file;
        };
        // The button reads "START SEQ" between the frames of a series too.
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 240000 && !(std::filesystem::exists(path(kSeriesLength)) && start->text() == "START SEQ"))
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        std::vector<std::string> saved;
        for (int i = 1; i <= kSeriesLength + 1; ++i)
            if (std::filesystem::exists(path(i))) saved.push_back(path(i));
        return saved;
    }

    // Each file passes fitsverify; the keys the files have in common.
    std::set<std::string> Verified(const std::vector<std::string>& files) {
        std::set<std::string> common;
        for (size_t i = 0; i < files.size(); ++i) {
            const std::string& path = files[i];
            EXPECT_EQ(std::system(("fitsverify -q -e '" + path + "' >'" + path + ".txt' 2>&1").c_str()), 0) << path;
            const std::set<std::string> keys = HeaderKeys(path);
            if (i == 0) common = keys;
            EXPECT_EQ(keys, common) << path << " differs from the first of its series";
        }
        return common;
    }
};

TEST_F(CameraRoutes, ASeriesFromEachRoutePassesFitsverifyWithTheSimulatorsKeys) {
    if (!HaveProgram("indiserver") || !HaveProgram("fitsverify"))
        GTEST_SKIP() << "needs indiserver (Debian's indi-bin) and fitsverify, both in scripts/install-deps";
    ASSERT_NE(panel, nullptr);
    AnswerModals();

    ASSERT_TRUE(ChooseCamera("SIMULATOR", {}, {}));
    const std::vector<std::string> simulated = TakeSeries("sim");
    ASSERT_EQ(simulated.size(), static_cast<size_t>(kSeriesLength));
    const std::set<std::string> keys = Verified(simulated);
    for (const char* key : {"EXPTIME", "DATE-OBS", "OBJECT"}) EXPECT_EQ(keys.count(key), 1u) << key;

    TIndiServer server;
    ASSERT_TRUE(AwaitSimulators(server));
    ASSERT_TRUE(ChooseCamera("INDI", server.Server(), "CCD Simulator (INDI)"));
    const std::vector<std::string> indi = TakeSeries("indi");
    ASSERT_EQ(indi.size(), static_cast<size_t>(kSeriesLength));
    // The INDI camera tells its pixel size, which the frames carry beside the simulator's keys.
    std::set<std::string> indiKeys = Verified(indi);
    EXPECT_EQ(indiKeys.erase("XPIXSZ") + indiKeys.erase("YPIXSZ"), 2u) << Joined(indiKeys);
    EXPECT_EQ(Joined(indiKeys), Joined(keys));

    TAlpacaCamera alpaca;
    alpaca.peer.SetDevices(R"([{"DeviceName":"Peer camera","DeviceType":"Camera","DeviceNumber":0}])");
    ASSERT_TRUE(ChooseCamera("ALPACA", alpaca.peer.Server(), "Peer camera (0)"));
    const std::vector<std::string> peer = TakeSeries("alpaca");
    ASSERT_EQ(peer.size(), static_cast<size_t>(kSeriesLength));
    EXPECT_EQ(Joined(Verified(peer)), Joined(keys));
}

} // namespace
