/*
 * Checks the adaptive optics unit by the bytes it writes to a simulated serial peer. The peer's
 * replies pair a request with its answer, and Take returns what was written since the previous
 * Take, so each test compares its own traffic. The fixture connects with the expected answer, then
 * clears traffic and replies, which leaves later requests unanswered unless a test sets replies
 * itself.
 */
#include "PtyPeer.h"
#include "plugin/picamdesk/telescope/mounts/uSXAdOpTE.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr int kPort = 6;

struct AdaptiveOptics : ::testing::Test {
    TPtyPeer peer{kPort};
    TPeerServices services{peer};
    TSXAdOpTE unit;

    void SetUp() override {
        peer.replies = {{"X", "Y"}};
        ASSERT_TRUE(unit.Connect(kPort, true, false));
        EXPECT_TRUE(services.journal.empty());
        peer.Take();
        peer.replies.clear();
    }
};

TEST_F(AdaptiveOptics, AnUnknownUnitOnlyWarns) {
    unit.Disconnect();
    // The replies are empty by now, so the recognition request gets no answer: connecting still
    // succeeds and leaves one journal entry.
    EXPECT_TRUE(unit.Connect(kPort, true, false));
    ASSERT_EQ(services.journal.size(), 1u);
    EXPECT_NE(services.journal[0].find("Adaptive Optics not recognized"), std::string::npos);
    EXPECT_TRUE(unit.Supports(5));
    EXPECT_FALSE(unit.Supports(0));
}

TEST_F(AdaptiveOptics, DurationsBecomeStepCounts) {
    EXPECT_TRUE(unit.MoveNorth(30));
    EXPECT_TRUE(unit.MoveNorth(1000));
    EXPECT_TRUE(unit.MoveNorth(-1));
    EXPECT_TRUE(unit.MoveNorth(0));
    EXPECT_TRUE(unit.MoveSouthWest(100));
    EXPECT_TRUE(unit.MoveNorthEast(40));
    // A step stands for 20 units of duration: 40 gives 2, 100 gives 5 and 30 is cut to 1. 1000
    // would give 50 but is capped at 25, -1 gives the default of 5, and 0 sends nothing. Diagonals
    // send two requests.
    EXPECT_EQ(peer.Take(), "GN00001GN00025GN00005GS00005GW00005GN00002GT00002");
}

TEST_F(AdaptiveOptics, ALimitBumpsTheMountThroughTheOptions) {
    struct {
        bool swap, invRa, invDec;
        const char* request;
        const char* bump;
    } cases[] = {
        {false, false, false, "GN00005", "MN00020"}, {false, false, false, "GT00005", "MT00020"},
        {true, false, false, "GN00005", "MW00020"},  {true, false, false, "GW00005", "MS00020"},
        {false, true, false, "GT00005", "MW00020"},  {false, false, true, "GS00005", "MN00020"},
        {true, true, true, "GS00005", "MW00020"}, // S -> T -> W
    };
    for (const auto& c : cases) {
        unit.SwapRaDec = c.swap;
        unit.InvertRa = c.invRa;
        unit.InvertDec = c.invDec;
        peer.replies = {{c.request, "L"}};
        const char letter = c.request[1];
        EXPECT_TRUE(unit.Move(letter == 'N' ? TMoveDirection::North : letter == 'S' ? TMoveDirection::South
                              : letter == 'T' ? TMoveDirection::East : TMoveDirection::West, -1));
        // An answer of L makes the unit bump the mount in the same direction after swap and
        // inversion. Swap alone turns N into W and W into S; 5 steps become a bump of 20.
        EXPECT_EQ(peer.Take(), std::string(c.request) + c.bump) << c.request << c.swap << c.invRa << c.invDec;
    }
    unit.SwapRaDec = unit.InvertRa = unit.InvertDec = false;
    peer.replies = {{"GN00025", "L"}};
    EXPECT_TRUE(unit.MoveNorth(5000));
    EXPECT_EQ(peer.Take(), "GN00025MN00075");
}

TEST_F(AdaptiveOptics, CentringSucceedsOnlyWhenTheUnitAnswersAtOnce) {
    peer.replies = {{"R", "K"}};
    EXPECT_TRUE(unit.AoCenter(true));
    EXPECT_EQ(peer.Take(), "R");
    services.ticks = 0;
    EXPECT_FALSE(unit.AoCenter(false)); // no answer: gives up after its reads
    // K, the answer to R above, is here a request of its own.
    EXPECT_EQ(peer.Take(), "K");
    EXPECT_EQ(services.ticks, 71u * 500);
}

} // namespace
