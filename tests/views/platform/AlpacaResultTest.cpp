// What an Alpaca server's body means for the call and for the device list.
#include "views/platform/AlpacaResult.h"

#include <gtest/gtest.h>

namespace {

THttpAnswer Answer(int status, std::string body) { return {true, status, std::move(body), {}}; }

} // namespace

TEST(AlpacaResult, ABodyIsTheCallsValueOrWhyItFailed) {
    struct Case {
        THttpAnswer answer;
        bool ok;
        TAutomationValue value;
        std::string error;
    };
    const Case cases[] = {
        {Answer(200, R"({"Value":12.5,"ErrorNumber":0})"), true, 12.5, ""},
        {Answer(200, R"({"Value":[1,{"a":true}]})"), true, std::string(R"([1,{"a":true}])"), ""},
        {Answer(200, R"({"Value":null})"), true, {}, ""},
        {Answer(200, R"({"ErrorNumber":1031,"ErrorMessage":""})"), false, {}, "Alpaca error 1031"},
        {Answer(200, R"({"ErrorNumber":1031,"ErrorMessage":"not now"})"), false, {}, "not now"},
        {Answer(200, "[1,2]"), false, {}, "Not an Alpaca answer"},
        {Answer(200, R"({"Value":)"), false, {}, "Not an Alpaca answer"},
        {Answer(200, ""), false, {}, "Not an Alpaca answer"},
        {Answer(500, "broken \r\n"), false, {}, "HTTP 500: broken"},
        {Answer(404, ""), false, {}, "HTTP 404"},
        {{false, 0, {}, "refused"}, false, {}, "refused"},
    };
    for (const Case& c : cases) {
        const TAutomationResult result = AlpacaResult(c.answer);
        EXPECT_EQ(result.Ok, c.ok) << c.answer.Body;
        EXPECT_EQ(result.Error, c.error) << c.answer.Body;
        if (c.ok) {
            EXPECT_EQ(result.Value, c.value) << c.answer.Body;
        }
    }
}

TEST(AlpacaResult, ADeviceListPassesOverEntriesWithoutTypeOrNumber) {
    std::vector<TAlpacaDevice> devices{{"old", "Focuser", 9}};
    std::string error;
    ASSERT_TRUE(ReadAlpacaDeviceList(
        TAutomationResult::Success(std::string(R"([{"DeviceName":"Sim","DeviceType":"Telescope","DeviceNumber":1},)"
                                               R"({"DeviceType":"Camera"},{"DeviceNumber":2},7,)"
                                               R"({"DeviceType":"Focuser","DeviceNumber":0}])")),
        devices, error));
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].Name, "Sim");
    EXPECT_EQ(devices[0].Number, 1);
    EXPECT_EQ(devices[1].Type, "Focuser");
    EXPECT_EQ(devices[1].Name, "");

    for (const TAutomationResult& result : {TAutomationResult::Success(std::string("{}")),
                                            TAutomationResult::Success(3.0), TAutomationResult::Failure("HTTP 500")}) {
        EXPECT_FALSE(ReadAlpacaDeviceList(result, devices, error));
        EXPECT_TRUE(devices.empty());
        EXPECT_EQ(error, result.Ok ? "Not an Alpaca answer" : "HTTP 500");
    }
}
