#pragma once
// A guide window that stands still: its settings, a star that never moves, and what was asked.
#include "plugin/picamdesk/guide/uGuideCorrect.h"

#include <string>
#include <vector>

struct TStillGuideLink : TGuideLink {
    TGuideSettings settings;
    std::vector<std::string> journal;
    TGuideSettings Settings() const override { return settings; }
    void StarPosition(double& x, double& y) const override { x = 40, y = 30; }
    void MarkStarForCalibration(bool remove) override { journal.push_back(remove ? "unmark" : "mark"); }
    void FreshFrame() override { journal.push_back("frame"); }
    // False: the camera gives no frames.
    bool framesCome = true;
    bool FrameCame() const override { return framesCome; }
    void Pause(int) override {}
    void SetCaption(const std::string& caption) override { journal.push_back(caption); }
    void SetCalibration(double ra, double dec, int angle, bool invertDec) override {
        journal.push_back("set " + std::to_string(ra) + " " + std::to_string(dec) + " " + std::to_string(angle) +
                          (invertDec ? " inv" : ""));
    }
    void TelescopeConnected(bool connected) override { journal.push_back(connected ? "connected" : "disconnected"); }
};
