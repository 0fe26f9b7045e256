#include "PtyPeer.h"
#include "plugin/picamdesk/telescope/mounts/uCgeTE.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr int kPort = 8;

std::string Packet(int length, int axis, int command, int rate) {
    return {0x50, static_cast<char>(length), static_cast<char>(axis), static_cast<char>(command),
            static_cast<char>(rate), 0, 0, 0};
}

struct NexStar : ::testing::Test {
    TPtyPeer peer{kPort};
    TPeerServices services{peer};
    TCgeTE mount;

    void Connect(int protocol) {
        mount.SetOption(0, protocol, false);
        ASSERT_TRUE(mount.Connect(kPort, true, false));
        peer.Take();
    }
};

TEST_F(NexStar, MovesAreMotorPacketsAtTheChosenRate) {
    Connect(0);
    EXPECT_TRUE(mount.MoveWest(10));
    EXPECT_TRUE(mount.SetRate(4));
    EXPECT_TRUE(mount.MoveNorth(10));
    EXPECT_TRUE(mount.SetRate(2));
    EXPECT_TRUE(mount.MoveSouthEast(10));
    EXPECT_EQ(peer.Take(), Packet(2, 16, 37, 1) + Packet(2, 16, 36, 0) + Packet(2, 17, 36, 9) +
                               Packet(2, 17, 36, 0) + Packet(2, 16, 36, 3) + Packet(2, 17, 37, 3) +
                               Packet(2, 16, 36, 0) + Packet(2, 17, 36, 0));
    EXPECT_TRUE(mount.Supports(0) && mount.Supports(2) && mount.Supports(3));
    EXPECT_FALSE(mount.Supports(4) || mount.Supports(5));
}

TEST_F(NexStar, SynScanStopsWithItsOwnPacketAndPauses) {
    Connect(3);
    services.ticks = 0;
    EXPECT_TRUE(mount.SetRate(3));
    EXPECT_TRUE(mount.MoveNorthWest(10));
    EXPECT_EQ(peer.Take(), Packet(2, 16, 37, 6) + Packet(2, 17, 36, 6) + Packet(3, 16, 6, 0) + Packet(3, 17, 6, 0));
    EXPECT_EQ(services.ticks, 40u + 10 + 100);
}

TEST_F(NexStar, PositionsInEachProtocol) {
    struct {
        int protocol;
        const char* ask;
        std::string reply;
    } cases[] = {{0, "e", "80000000,40000000#"}, {1, "E", "8000,4000#"}, {2, "E", std::string("\x80\x00\x40\x00", 4)}};
    for (const auto& c : cases) {
        Connect(c.protocol);
        peer.replies = {{c.ask, c.reply}};
        double ra = 0, dec = 0;
        ASSERT_TRUE(mount.GetRaDec(ra, dec)) << c.protocol;
        EXPECT_NEAR(ra, 12, 1e-5);
        EXPECT_NEAR(dec, 90, 1e-5);
        EXPECT_EQ(peer.Take(), c.ask);
        peer.replies.clear();
        EXPECT_FALSE(mount.GetRaDec(ra, dec)); // no answer
        mount.Disconnect();
    }
}

TEST_F(NexStar, GotoAndSyncTexts) {
    Connect(0);
    peer.replies = {{"r80000000,40000000", "#"}};
    EXPECT_TRUE(mount.GotoRaDec(12, 90));
    peer.replies.clear();
    EXPECT_FALSE(mount.GotoRaDec(12, 90));
    EXPECT_EQ(peer.Take(), "r80000000,40000000r80000000,40000000");
    mount.Disconnect();
    Connect(1);
    EXPECT_EQ(mount.SyncTo(12, -90).Kind, TOutcome::NoAnswer) << "the hand control confirms with #";
    EXPECT_EQ(peer.Take(), "S8000,BFFF");
    peer.replies = {{"S8000,BFFF", "#"}};
    EXPECT_EQ(mount.SyncTo(12, -90).Kind, TOutcome::Answered);
    peer.Take();
    mount.Disconnect();
    mount.SetOption(0, 2, false);
    ASSERT_TRUE(mount.Connect(kPort, true, false));
    EXPECT_EQ(peer.Take(), "[RTS+][DTR+]?");
    EXPECT_TRUE(mount.GotoRaDec(6, 45)); // raw: counts as sent
    EXPECT_EQ(peer.Take(), std::string("R\x40\x00\x20\x00", 5));
}

TEST_F(NexStar, SlewingAndAbort) {
    Connect(0);
    peer.replies = {{"L", "1#"}};
    EXPECT_TRUE(mount.IsSlewing());
    peer.Take();
    peer.replies = {{"L", "0#"}};
    EXPECT_FALSE(mount.IsSlewing());
    EXPECT_TRUE(mount.AbortSlew());
    EXPECT_EQ(peer.Take(), "LM");
}

} // namespace
