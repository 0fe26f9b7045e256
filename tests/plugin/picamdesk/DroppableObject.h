#pragma once
// An automation object over another whose device can be made to drop and come back: while it is
// down it says so, as a device whose server went away does.
#include "views/platform/Automation.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

struct TDroppableObject : TAutomationObject {
    std::unique_ptr<TAutomationObject> inner;
    const std::atomic<bool>& up;
    TDroppableObject(std::unique_ptr<TAutomationObject> device, const std::atomic<bool>& deviceUp)
        : inner(std::move(device)), up(deviceUp) {}
    TAutomationResult Get(const std::string& member) override {
        return up ? inner->Get(member) : TAutomationResult::Failure("the device is not connected");
    }
    TAutomationResult Put(const std::string& member, const TAutomationValue& value) override {
        return up ? inner->Put(member, value) : TAutomationResult::Failure("the device is not connected");
    }
    TAutomationResult Call(const std::string& member,
                           const std::vector<TAutomationValue>& arguments) override {
        return up ? inner->Call(member, arguments)
                  : TAutomationResult::Failure("the device is not connected");
    }
    bool DeviceUp() override { return up; }
};
