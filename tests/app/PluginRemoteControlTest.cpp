// The camera plug-in's remote control in the real program: another program connects to the
// link, hands over a script and reads and writes the active image through the shared block.
#include "tests/app/PluginInHost.h"

#include <QCheckBox>
#include <QComboBox>

#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

struct PluginRemoteControlTest : ::testing::Test, TPluginInHost {
    void SetUp() override { Open(); }
    void TearDown() override {
        Close();
        shm_unlink(SharedBlock().toStdString().c_str());
        shm_unlink(OwnBlock().toStdString().c_str());
    }
    // The names of this run (the test main's), never those of a program the user is running.
    static QString SharedBlock() { return "/" + qEnvironmentVariable("VELMORIX_TEST_LINK_BLOCK"); }
    static QString OwnBlock() { return SharedBlock() + QString::number(getuid()); }
};

TEST_F(PluginRemoteControlTest, AClientRunsScriptsAndReadsAndWritesTheActiveImage) {
    // A request before the panel was ever opened opens it.
    ASSERT_EQ(main->findChild<QWidget*>("FormQCCD"), nullptr);
    EXPECT_EQ(Client({"send", "AA33", "-"}), QStringList{"answer 161"});
    auto* panel = main->findChild<QWidget*>("FormQCCD");
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());

    // Without a block of the client's the block the link announced serves, and the client finds it
    // through the notice; a block of the client's that cannot be trusted refuses the requests that
    // need it.
    EXPECT_EQ(Client({"unlink", "send", "AA90", "-", "floats", "2", "text"}),
              (QStringList{"unlinked", "answer 170", "floats 0 0", "ready 1 length 0 "}));
    EXPECT_EQ(Client({"create", "1000", "600", "send", "AA90", "-"}), (QStringList{"created", "answer 0"}));
    EXPECT_EQ(Client({"create", "320024", "644", "send", "AA82", "x"}), (QStringList{"created", "answer 0"}));
    EXPECT_EQ(Client({"create", "320024", "600", "send", "AA90", "-", "floats", "2", "text"}),
              (QStringList{"created", "answer 170", "floats 0 0", "ready 1 length 0 "}));

    const intptr_t image = Host(HOST_NEW_IMAGE, 5, 4, 0);
    ASSERT_GT(image, 0);
    float* pixels = nullptr;
    ASSERT_EQ(Host(HOST_PIXEL_BUFFER, image, reinterpret_cast<intptr_t>(&pixels), 1), 2);
    for (int i = 0; i < 20; ++i) pixels[i] = static_cast<float>(10 * (i / 5) + i % 5);
    EXPECT_EQ(Client({"send", "AA90", "-", "floats", "2"}), (QStringList{"answer 170", "floats 5 4"}));
    EXPECT_EQ(Client({"send", "AA93", "3", "floats", "6", "send", "AA93", "4", "send", "AA93", "x", "send", "AA93", "-1"}),
              (QStringList{"answer 170", "floats 5 30 31 32 33 34", "answer 0", "answer 0", "answer 0"}));

    // Three triples, the second outside the image.
    EXPECT_EQ(Client({"put", "0", "3", "put", "1", "1", "put", "2", "1", "put", "3", "77.4", "put", "4", "9", "put", "5",
                      "9", "put", "6", "5", "put", "7", "2", "put", "8", "3", "put", "9", "8.6", "send", "AA95", "-"})
                  .last(),
              "answer 170");
    EXPECT_EQ(pixels[6], 77);
    EXPECT_EQ(pixels[17], 9);
    EXPECT_EQ(pixels[19], 34);
    EXPECT_EQ(Client({"put", "0", "6501", "put", "1", "0", "put", "2", "0", "put", "3", "-5", "send", "AA95", "-"}).last(),
              "answer 0");
    EXPECT_EQ(pixels[0], 0);

    // A pausing script's variables.
    EXPECT_EQ(Client({"send", "AA31", "x = 2.5\ns = strdup(70000, \"y\")\nwait(30)"}), QStringList{"answer 170"});
    EXPECT_EQ(StatusBecomes("answer 162"), "answer 162");
    EXPECT_EQ(Client({"put", "-4", "0", "send", "AA82", "x", "text", "send", "AA82", "nothere", "send", "AA82", "s", "text"}),
              (QStringList{"put", "answer 170", "ready 1 length 8 2.500000", "answer 0", "answer 170",
                           "ready 1 length 65535 " + QString(40, 'y')}));
    // Another program ends the pause.
    EXPECT_EQ(Client({"generic", "2"}), QStringList{"generic 170"});
    EXPECT_EQ(StatusBecomes("answer 161"), "answer 161");

    // A script that waits for the simulator's exposure.
    auto* closer = new QObject(panel);
    CloseBoxesAsTheyOpen(closer);
    Control<QComboBox>("CBCCD")->setCurrentText("SIMULATOR");
    Control<QCheckBox>("Background")->setChecked(false);
    // Long enough that the client's script starts waiting before the exposure ends on a busy machine.
    Control<QComboBox>("ExposureBox")->setCurrentText("10");
    Control<QPushButton>("ButCheckCCD")->click();
    ASSERT_TRUE(Control<QPushButton>("ButStart")->isEnabled());
    Control<QPushButton>("ButStart")->click();
    EXPECT_EQ(Client({"send", "AA31", "camera.wait\nPRINT 1"}), QStringList{"answer 170"});
    EXPECT_EQ(StatusBecomes("answer 163"), "answer 163");
    EXPECT_EQ(StatusBecomes("answer 161"), "answer 161");
    delete closer;

    // The images go without the save question, then the program.
    Host(HOST_SET_MODIFIED, image, 1);
    EXPECT_EQ(Client({"send", "AA34", "-"}), QStringList{"answer 170"});
    EXPECT_TRUE(WaitFor([&] { return !main->isVisible(); }, 20000));
    EXPECT_TRUE(boxes.empty()) << boxes.front();
}

TEST_F(PluginRemoteControlTest, TheUsersOwnBlockComesFirstAndOneThatShrinksIsRefused) {
    // The user's own block comes first; the shared name serves while it is the user's.
    EXPECT_EQ(Client({"block", OwnBlock(), "create", "320024", "600", "block", SharedBlock(), "create", "320024", "600",
                      "send", "AA90", "-", "text", "block", OwnBlock(), "text", "unlink", "send", "AA90", "-", "block",
                      SharedBlock(), "text"}),
              (QStringList{"block", "created", "block", "created", "answer 170", "ready 0 length 0 ", "block",
                           "ready 1 length 0 ", "unlinked", "answer 170", "block", "ready 1 length 0 "}));
    // A client that cuts the block after the program took it gets a refusal, not a dead program.
    for (const QString code : {"AA90", "AA93", "AA95", "AA82"}) {
        EXPECT_EQ(Client({"create", "320024", "600", "send", "AA90", "-", "shrink", "0", "send", code, "0"}),
                  (QStringList{"created", "answer 170", "shrunk", "answer 0"}))
            << code.toStdString();
    }
    EXPECT_EQ(Client({"create", "320024", "600", "send", "AA90", "-", "shrink", "16", "send", "AA90", "-"}),
              (QStringList{"created", "answer 170", "shrunk", "answer 0"}));
    EXPECT_EQ(Client({"send", "AA33", "-"}), QStringList{"answer 161"});
}

} // namespace
