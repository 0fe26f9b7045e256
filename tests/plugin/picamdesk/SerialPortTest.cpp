#include "PtyPeer.h"
#include "plugin/picamdesk/ports/uSerialPort.h"

#include "SessionLog.h"
#include "tests/core/TempHome.h"
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(SerialPort, RefusesNumbersOutsideTheTableWithoutTouchingTheSystem) {
    for (int n : {0, 33, -1}) {
        TSerialPort port;
        port.SetPortNumber(n);
        EXPECT_EQ(SerialDevicePath(n), "") << n;
        EXPECT_FALSE(port.Open()) << n;
        EXPECT_FALSE(port.IsOpen());
    }
}

TEST(SerialPort, AllPathsAtOnceAreThePathsOfEachNumber) {
    TPtyPeer peer(3);
    peer.PointPortAt(8, "/dev/velmorix-no-such-port");
    const std::vector<std::string> paths = SerialDevicePaths(10);
    ASSERT_EQ(paths.size(), 10u);
    for (int n = 1; n <= 10; ++n) EXPECT_EQ(paths[n - 1], SerialDevicePath(n)) << n;
    EXPECT_EQ(paths[7], "/dev/velmorix-no-such-port");
    EXPECT_FALSE(paths[2].empty());
    EXPECT_EQ(SerialDevicePaths(40).size(), 32u);
    EXPECT_TRUE(SerialDevicePaths(-1).empty());
}

TEST(SerialPort, OpensThePathOfItsNumberAndKeepsTheNumberWhileOpen) {
    TPtyPeer peer(7);
    peer.PointPortAt(8, "/dev/velmorix-no-such-port");
    TPeerServices services(peer);
    TSerialPort port;
    EXPECT_FALSE(port.SetPortNumber(7));
    ASSERT_TRUE(port.Open());
    EXPECT_TRUE(port.Open());
    EXPECT_TRUE(port.SetPortNumber(8));
    EXPECT_EQ(port.PortNumber(), 7);
    EXPECT_EQ(peer.Take(), "[RTS+][DTR+]");
    port.Close();
    EXPECT_FALSE(port.SetPortNumber(8));
    EXPECT_EQ(port.PortNumber(), 8);
    EXPECT_FALSE(port.Open());
}

TEST(SerialPort, LinesThatThePortCannotDriveDoNotFailTheOpen) {
    TPtyPeer peer(2); // the system's own line layer: a pseudo-terminal has no modem lines
    TSerialPort port;
    ASSERT_TRUE(port.Open());
    EXPECT_TRUE(port.SetDTR(false));
    EXPECT_EQ(port.ModemStatus(), 0);
    EXPECT_TRUE(port.WriteText("ok"));
    EXPECT_EQ(peer.Take(), "ok");
}

TEST(SerialPort, KeepsDtrLowForOneOpen) {
    TPtyPeer peer(4);
    TPeerServices services(peer);
    TSerialPort port;
    port.SetPortNumber(4);
    port.KeepDtrLow();
    ASSERT_TRUE(port.Open());
    port.Close();
    ASSERT_TRUE(port.Open());
    EXPECT_EQ(peer.Take(), "[RTS+][RTS+][DTR+]");
}

TEST(SerialPort, ReadsAtMost127BytesAndKeepsTheRestForTheNextRead) {
    TPtyPeer peer(3);
    TPeerServices services(peer);
    std::string reply(128, 'a');
    reply.back() = 'z';
    peer.replies = {{"?", reply}};
    TSerialPort port;
    port.SetPortNumber(3);
    ASSERT_TRUE(port.Open());
    EXPECT_TRUE(port.WriteText("?"));
    std::string text;
    EXPECT_EQ(port.ReadText(text, 100), 127);
    EXPECT_EQ(text, std::string(127, 'a'));
    EXPECT_EQ(port.ReadText(text, 0), 1);
    EXPECT_EQ(text, "z");
    EXPECT_EQ(port.ReadText(text, 0), 0);
    port.Close();
    EXPECT_EQ(port.ReadText(text, 0), -1);
    EXPECT_FALSE(port.WriteText("x"));
}

TEST(SerialPort, FilterWheelPackets) {
    TPtyPeer peer(3);
    TPeerServices services(peer);
    peer.replies = {{std::string("\xA5\x01\x02\xA8", 4), std::string("\xA5\x00\x37\x00", 4)},
                    {std::string("\xA5\x03\x10\x20\x00\xD8", 6), std::string("\xA5\x00\x00\x42\x00\x00", 6)},
                    {"bad", std::string("\x5A\x00\x37\x00", 4)}};
    TSerialPort port;
    port.SetPortNumber(3);
    ASSERT_TRUE(port.Open());
    EXPECT_TRUE(port.WriteShortPacket(1, 2));
    EXPECT_EQ(port.ReadShortPacket(50), 7);
    EXPECT_TRUE(port.WriteLongPacket(0x10, 0x20));
    peer.Pump();
    EXPECT_EQ(port.ReadLongPacket(), 0x42);
    EXPECT_TRUE(port.WriteText("bad"));
    EXPECT_EQ(port.ReadShortPacket(50), -1);
    EXPECT_EQ(port.ReadLongPacket(), -1); // nothing waiting
}

TEST(SerialPort, ScriptPortOpensWritesReadsAndDropsDtr) {
    TPtyPeer peer(9);
    TPeerServices services(peer);
    peer.replies = {{"hello", "world"}};
    ASSERT_TRUE(OpenScriptSerialPort(9));
    EXPECT_TRUE(WriteScriptSerialPort("hello"));
    peer.Pump();
    EXPECT_EQ(ReadScriptSerialPort(), "world");
    ScriptSerialPortDtrLow();
    ScriptSerialPort().Close();
    EXPECT_EQ(peer.Take(), "[RTS+][DTR+]hello[DTR-]");
}

TEST(SerialPort, AWriteToALineThatWentIsNotSentAndIsLogged) {
    TTempHome home;
    const TSessionLog log(home.root + "log/");
    TPtyPeer peer(7);
    TPeerServices services(peer);
    TSerialPort port;
    port.SetPortNumber(7);
    EXPECT_EQ(port.WriteText("x").Reason, "COM 7 is not open");
    ASSERT_TRUE(port.Open());
    ASSERT_TRUE(port.WriteText(":GR#"));
    EXPECT_EQ(peer.Take(), "[RTS+][DTR+]:GR#");
    peer.Hangup();
    const TDeviceOutcome sent = port.WriteText(":GD#");
    EXPECT_EQ(sent.Kind, TOutcome::NotSent);
    EXPECT_EQ(sent.Reason.rfind("the line to COM 7 failed: ", 0), 0u) << sent.Reason;
    std::string reply;
    EXPECT_EQ(port.ReadText(reply, 0), -1);
    EXPECT_TRUE(log.Has("debug serial: COM 7 <- \":GR#\" sent")) << log.Text();
    EXPECT_TRUE(log.Has("warning serial: COM 7 <- \":GD#\" was not sent: the line to COM 7 failed")) << log.Text();
    EXPECT_TRUE(log.Has("warning serial: the line from COM 7 hung up")) << log.Text();
}

} // namespace
