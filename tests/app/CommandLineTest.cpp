#include "app/uCommandLine.h"

#include <gtest/gtest.h>

// --version and --help answer only as the first parameter; "--" keeps a file of that name.
TEST(CommandLine, OptionsOnlyFirstAndDashDashMakesFileNames) {
    struct TCase {
        std::vector<std::string> parameters;
        TStartRequest request;
        std::vector<std::string> files;
    };
    const TCase cases[] = {
        {{}, TStartRequest::Program, {}},
        {{"--version"}, TStartRequest::Version, {}},
        {{"--help"}, TStartRequest::Help, {}},
        {{"m31.fit", "--help"}, TStartRequest::Program, {"m31.fit", "--help"}},
        {{"--", "--help"}, TStartRequest::Program, {"--help"}},
        {{"--", "", "m 31.fit"}, TStartRequest::Program, {"m 31.fit"}},
        {{"lang"}, TStartRequest::Program, {}},
    };
    for (const TCase& c : cases) {
        const std::string shown = c.parameters.empty() ? "(none)" : c.parameters[0];
        EXPECT_EQ(StartRequest(c.parameters), c.request) << shown;
        if (c.request == TStartRequest::Program) {
            EXPECT_EQ(CommandLineFileNames(c.parameters), c.files) << shown;
        }
    }
    EXPECT_EQ(VersionText().rfind("velmorix ", 0), 0u);
    EXPECT_NE(UsageText().find("--version"), std::string::npos);
}
