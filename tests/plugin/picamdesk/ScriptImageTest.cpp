// The script's image functions on the host's active image: the requests they make, pixels,
// header keys, marks, statistics, astrometry, plate solving and the survey image.
#include "tests/plugin/picamdesk/ScriptTestBed.h"

#include "tests/plugin/picamdesk/SurveyViewer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// The panel tests' image host, with a solved sky (RA = 10 + x / 1000 h, Dec = 20 + y / 1000 degrees
// in pixels) and noting the other requests.
struct TSolvedHost {
    static inline bool solved = true;
    static inline intptr_t version = PLUGIN_HOST_VERSION;
    static inline std::vector<std::string> requests;
    static inline TPlateRequest plate{};

    static intptr_t Callback(int32_t code, intptr_t p1, intptr_t p2, intptr_t p3, intptr_t p4) {
        switch (code) {
        case HOST_VERSION: return version;
        case HOST_PIXEL_TO_RA: return solved ? std::lround((10 + p2 / 100.0 / 1000) * 15 * 100000) : 0;
        case HOST_PIXEL_TO_DEC: return solved ? std::lround((20 + p3 / 100.0 / 1000) * 100000) : 0;
        case HOST_PLATE_SOLVE: std::memcpy(&plate, reinterpret_cast<const void*>(p2), sizeof plate); return 1;
        case HOST_APPLY_MACRO: case HOST_FLIP: case HOST_AUTO_RESIZE: case HOST_SET_FILE_NAME: case HOST_BLINK:
        case HOST_CLOSE_IMAGE: case HOST_OPEN_FILE: case HOST_SAVE_VIEW:
            requests.push_back(std::to_string(code) + " " + std::to_string(p2) + " " + std::to_string(p3));
            return 1;
        default: return TFakeImageHost::Callback(code, p1, p2, p3, p4);
        }
    }
};

struct ScriptImage : TScriptPanelBed, ::testing::Test {
    void SetUp() override {
        HostCallback = TSolvedHost::Callback;
        TSolvedHost::solved = true;
        TSolvedHost::version = PLUGIN_HOST_VERSION;
        TSolvedHost::requests.clear();
        TSolvedHost::plate = {};
    }
    // The printed values of the script, or its error.
    std::vector<std::string> Printed(const std::string& script) {
        const TScriptRun run = Script(script);
        if (!run.error.empty()) return {run.error};
        return run.output;
    }
};

TEST_F(ScriptImage, WithoutAnImageTheFunctionsStopOrAnswerNothing) {
    struct Case {
        const char* script;
        const char* error;
    };
    for (const Case& c : {Case{"x = image.save(\"a.fit\")", "No images found - Line: 1"},
                          Case{"PRINT 1\nimage.update()", "No images found - Line: 2"},
                          Case{"x = image.getpixel(1, 1)", "No images found - Line: 1"},
                          Case{"x = image.close()", ""}, Case{"x = image.open(\"a.fit\")", ""}})
        EXPECT_EQ(Script(c.script).error, c.error) << c.script;
}

TEST_F(ScriptImage, ArgumentsOutsideTheFormsGiveTheWrongParametersMessage) {
    TFakeImageHost::Add(20, 10, false);
    EXPECT_EQ(Script("image.macro(5)").error, "Wrong parameters in function \"image.macro\" - Line: 1");
    EXPECT_EQ(Script("image.macro(0.4)").error, "Wrong parameters in function \"image.macro\" - Line: 1");
    EXPECT_EQ(Script("image.macro(3.6)\nx = image.fliph()\nx = image.flipv()\nx = image.resize(300.7, 200)").error, "");
    EXPECT_EQ(TSolvedHost::requests, (std::vector<std::string>{std::to_string(HOST_APPLY_MACRO) + " 4 0",
                                                               std::to_string(HOST_FLIP) + " 1 0",
                                                               std::to_string(HOST_FLIP) + " 2 0",
                                                               std::to_string(HOST_AUTO_RESIZE) + " 300 200"}));
    TSolvedHost::version = 500;
    EXPECT_EQ(Script("x = image.saveview(\"a.png\")").error, "SaveView requires QZ5 Service Pack 1 - Line: 1");
}

TEST_F(ScriptImage, PixelsAreWrittenAndTheDisplayFollowsTheUpdate) {
    TFakeImageHost::Add(20, 10, false, 5);
    EXPECT_EQ(Printed("image.setpixel(3.4, 2.6, 77)\nPRINT image.getpixel(3, 3)\nPRINT image.getpixel(-1, 0)\n"
                      "image.setpixel(20, 0, 1)\nimage.update()"),
              (std::vector<std::string>{"77", "0"}));
    EXPECT_EQ(TFakeImageHost::Active().planes[0][3 + 3 * 20], 77);
    EXPECT_EQ(TFakeImageHost::journal.back(), "refresh 1 0");
    EXPECT_EQ(Printed("PRINT image.maxvalue()\nPRINT image.minvalue()\nPRINT image.background()"),
              (std::vector<std::string>{"77", "5", "5"}));
}

TEST_F(ScriptImage, TheMarkedPointIsTheRectanglesCentreOrTheMark) {
    TFakeImageHost::Add(100, 80, false);
    EXPECT_EQ(Printed("x, y = image.getpoint()\nPRINT str$(x) + \" \" + str$(y)"), (std::vector<std::string>{"-1 -1"}));
    TFakeImageHost::Active().marks = {{12, 34}};
    EXPECT_EQ(Printed("x, y = image.getpoint()\nPRINT str$(x) + \" \" + str$(y)"), (std::vector<std::string>{"12 34"}));
    TFakeImage& image = TFakeImageHost::Active();
    image.x1 = 10, image.y1 = 20, image.x2 = 21, image.y2 = 30;
    EXPECT_EQ(Printed("PRINT str$(image.getpointx()) + \" \" + str$(image.getpointy())"), (std::vector<std::string>{"15 25"}));
}

TEST_F(ScriptImage, HeaderKeysAreWrittenAndReadAndCommentsAdded) {
    TFakeImageHost::Add(10, 10, false);
    TFakeImageHost::Active().header = "SIMPLE  =                    T\nCOMMENT first";
    EXPECT_EQ(Printed("image.setkey(\" exptime \", 12.5)\nimage.setkey$(\"object\", \"M 57\")\n"
                      "image.setkey(\"comment\", \"second\")\n"
                      "PRINT image.getkey(\"EXPTIME\")\nPRINT image.getkey$(\"OBJECT\")"),
              (std::vector<std::string>{"12.5", "M 57"}));
    const std::string& header = TFakeImageHost::Active().header;
    EXPECT_NE(header.find("COMMENT first"), std::string::npos) << header;
    EXPECT_NE(header.find("COMMENT second"), std::string::npos) << header;
    EXPECT_EQ(header.find("END"), header.rfind("END")) << "one END card";
}

TEST_F(ScriptImage, SkyPositionsComeFromTheSolutionAndZeroWithout) {
    TFakeImageHost::Add(200, 101, false);
    // The centre is (width div 2, height div 2).
    EXPECT_EQ(Printed("PRINT image.ra()\nPRINT image.dec()\nr, d = image.radec(500, 250)\nPRINT str$(r) + \" \" + str$(d)"),
              (std::vector<std::string>{"10.1", "20.05", "10.5 20.25"}));
    EXPECT_EQ(Printed("PRINT image.distancefrom(10.1, 21.05)"), (std::vector<std::string>{"1"}));
    TSolvedHost::solved = false;
    EXPECT_EQ(Printed("PRINT image.ra()\nPRINT image.distancefrom(10, 20)"), (std::vector<std::string>{"0", "0"}));
}

TEST_F(ScriptImage, PlateSolvingFillsAZeroedRecord) {
    TFakeImageHost::Add(10, 10, false);
    EXPECT_EQ(Printed("PRINT image.platesolving(2, -30, 12, 20)"), (std::vector<std::string>{"1"}));
    const TPlateRequest& r = TSolvedHost::plate;
    EXPECT_EQ(r.FieldWidthArcmin, 0);
    EXPECT_EQ(r.Ra, 30);
    EXPECT_EQ(r.Dec, -30);
    EXPECT_EQ(r.MinScore, 12);
    EXPECT_FLOAT_EQ(r.RaRange, 14.9f);
    EXPECT_FLOAT_EQ(r.DecRange, 14.9f);
    EXPECT_EQ(r.Unused, 0);
    EXPECT_EQ(Printed("PRINT image.findcoordinates(2, -30, 12)"), (std::vector<std::string>{"1"}));
    EXPECT_EQ(TSolvedHost::plate.RaRange, 0);
}

TEST_F(ScriptImage, TheSurveyViewerGetsTheFieldAndTheAnswerIsAlwaysOne) {
    TVelmorixLink link(nullptr);
    LinkWindow = &link;
    // Without a viewer the link tells the user and the script goes on.
    EXPECT_EQ(Printed("PRINT image.dss(0.7, 41.3, \"m31\")"), (std::vector<std::string>{"1"}));
    ASSERT_FALSE(bed.services.journal.empty());
    EXPECT_NE(bed.services.journal.back().find("DSS Viewer plugin not found."), std::string::npos);

    TSurveyViewer viewer;
    ASSERT_TRUE(viewer.Listen());
    EXPECT_EQ(Printed("PRINT image.dss(5.5, -12, \"field\")"), (std::vector<std::string>{"1"}));
    EXPECT_TRUE(WaitFor([&] { return !viewer.file.empty(); }));
    EXPECT_EQ(viewer.file, "field.fit");
    EXPECT_FLOAT_EQ(viewer.ra, 5.5f);
    EXPECT_FLOAT_EQ(viewer.dec, -12);
    EXPECT_EQ(Printed("x = image.dss(1, 2)"), (std::vector<std::string>{"Wrong parameters in function \"image.dss\" - Line: 1"}));
}

} // namespace
