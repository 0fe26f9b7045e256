// A socket path too long for the system's socket address is refused with a message naming it.
#include "views/controls/SocketPath.h"

#include <gtest/gtest.h>

#include <string>

TEST(SocketPath, APathBeyondTheSocketAddressIsRefusedAndNamed) {
    const struct {
        size_t length;
        bool fits;
    } cases[] = {{1, true}, {107, true}, {108, false}, {300, false}};
    for (const auto& c : cases) {
        const std::string path = "/" + std::string(c.length - 1, 's');
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(SocketPathFits(path), c.fits) << c.length;
        const std::string said = ::testing::internal::GetCapturedStderr();
        if (c.fits) {
            EXPECT_EQ(said, "") << c.length;
        } else {
            EXPECT_NE(said.find(path + " has " + std::to_string(c.length) + " bytes"), std::string::npos) << said;
        }
    }
}
