#pragma once
// The camera panel of a series test: its camera chosen from a driver folder of the test's and
// connected in the foreground, a folder for the series' files in a private home, and the names of
// the files the series saved.
#include "plugin/picamdesk/panel/uFormQCCD.h"
#include "plugin/picamdesk/panel/uSequence.h"
#include "tests/core/TempHome.h"
#include "tests/plugin/picamdesk/PanelTestBed.h"
#include "tests/views/controls/TestApplication.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class TSeriesPanelTest : public ::testing::Test {
protected:
    // The camera is the panel's box entry of the driver; each camera clock reading moves it on
    // msPerReading.
    TSeriesPanelTest(std::string driverFolder, std::string camera, int64_t msPerReading = 1)
        : bed(msPerReading), driverFolder_(std::move(driverFolder)), camera_(std::move(camera)) {}

    void SetUp() override {
        EnsureTestApplication();
        folder = home.root + "frames/";
        std::filesystem::create_directories(folder);
        panel = std::make_unique<TFormQCCD>(nullptr, driverFolder_);
        series = dynamic_cast<TSequence*>(panel->Windows().sequence.get());
        ASSERT_NE(series, nullptr);
        panel->CBCCD->setCurrentText(QString::fromStdString(camera_));
        panel->ButCheckCCDClick(true);
        ASSERT_TRUE(panel->Control().ImagingConnected());
        panel->Background->setChecked(false);
    }
    void TearDown() override { panel.reset(); }

    // The Sequence tab: files of that name into the folder, saved.
    void SeriesInto(const std::string& name) {
        panel->Pages->setCurrentIndex(1);
        panel->SeqFolder->setText(QString::fromStdString(folder));
        panel->SeqName->setText(QString::fromStdString(name));
        series->Autosave->setChecked(true);
    }
    void Numbers(int first, int last) {
        panel->SeqStart->setText(QString::number(first));
        series->SeqLast->setText(QString::number(last));
    }
    // The names of the files the host was asked to save, in order.
    static std::vector<std::string> Saved() {
        std::vector<std::string> files;
        for (const std::string& line : TFakeImageHost::journal)
            if (line.rfind("save ", 0) == 0) files.push_back(line.substr(line.rfind('/') + 1));
        return files;
    }

    TTempHome home;
    TPanelTestBed bed;
    std::unique_ptr<TFormQCCD> panel;
    TSequence* series = nullptr;
    std::string folder;

private:
    std::string driverFolder_, camera_;
};
