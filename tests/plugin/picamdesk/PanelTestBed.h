#pragma once
// What the panel tests install around each test: the image host as the plug-in's callback, the
// recording service object, and a camera clock that every reading moves on, so that simulated
// exposures end without real time passing.
#include "plugin/camera/uCameraClock.h"
#include "plugin/picamdesk/host/uPluginLink.h"
#include "tests/plugin/picamdesk/FakeImageHost.h"
#include "tests/plugin/picamdesk/RecordingServices.h"

#include <atomic>

struct TPanelTestBed {
    TRecordingServices services;
    std::atomic<int64_t> cameraMs{0};
    TDeskServices* previousServices = nullptr;
    TCameraClock previousClock;

    explicit TPanelTestBed(int64_t msPerReading = 1) {
        TFakeImageHost::Reset();
        HostCallback = TFakeImageHost::Callback;
        previousServices = SetDeskServices(&services);
        previousClock = SetCameraClock({[this, msPerReading] { return static_cast<double>(cameraMs += msPerReading); },
                                        [this](int64_t ms) { cameraMs += ms; }});
    }
    ~TPanelTestBed() {
        SetCameraClock(previousClock);
        SetDeskServices(previousServices);
        HostCallback = nullptr;
    }
    TPanelTestBed(const TPanelTestBed&) = delete;
    TPanelTestBed& operator=(const TPanelTestBed&) = delete;
};
