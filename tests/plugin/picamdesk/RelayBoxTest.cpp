#include "PtyPeer.h"
#include "plugin/picamdesk/telescope/mounts/uAudineTE.h"
#include "plugin/picamdesk/telescope/mounts/uCookbookTE.h"
#include "plugin/picamdesk/telescope/mounts/uMtsTE.h"
#include "plugin/picamdesk/telescope/mounts/uShoestringParTE.h"
#include "plugin/picamdesk/telescope/mounts/uShoestringUsbTE.h"
#include "plugin/picamdesk/telescope/mounts/uStarlightTE.h"
#include "plugin/picamdesk/telescope/mounts/uVerbTE.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

constexpr int kRelayPort = 5;
constexpr TMoveDirection kDirections[] = {TMoveDirection::West,      TMoveDirection::East,
                                          TMoveDirection::North,     TMoveDirection::South,
                                          TMoveDirection::NorthEast, TMoveDirection::SouthEast,
                                          TMoveDirection::NorthWest, TMoveDirection::SouthWest};

std::string Bytes(std::initializer_list<int> bytes) {
    std::string text;
    for (int b : bytes) text += static_cast<char>(b);
    return text;
}

struct RelayBox : ::testing::Test {
    TPtyPeer peer{kRelayPort};
    TPeerServices services{peer};
};

TEST_F(RelayBox, SingleByteBoxesSendTheirStartByteThenZero) {
    struct {
        std::unique_ptr<TTelescope> box;
        std::string starts;
    } boxes[] = {{std::make_unique<TStarlightTE>(), Bytes({0x01, 0x08, 0x04, 0x02, 0x0C, 0x0A, 0x05, 0x03})},
                 {std::make_unique<TCb300TE>(), Bytes({0x01, 0x02, 0x04, 0x08, 0x06, 0x0A, 0x05, 0x09})},
                 {std::make_unique<TCb9600TE>(), Bytes({0x01, 0x02, 0x04, 0x08, 0x06, 0x0A, 0x05, 0x09})}};
    for (auto& [box, starts] : boxes) {
        ASSERT_TRUE(box->Connect(kRelayPort, true, false));
        peer.Take();
        for (int d = 0; d < 8; ++d) {
            EXPECT_TRUE(box->Move(kDirections[d], 10));
            EXPECT_EQ(peer.Take(), starts.substr(d, 1) + Bytes({0})) << d;
        }
        EXPECT_TRUE(box->MoveNorth(-1));
        EXPECT_EQ(peer.Take(), starts.substr(2, 1));
        EXPECT_TRUE(box->StopAll());
        EXPECT_EQ(peer.Take(), Bytes({0}));
        box->Disconnect();
    }
}

TEST_F(RelayBox, StarlightStartsTheStar2000Interface) {
    TStarlightTE box;
    ASSERT_TRUE(box.Connect(kRelayPort, true, false));
    EXPECT_EQ(peer.Take(), "[RTS+][DTR+]" + Bytes({13, 0, 13, 0, 0x80, 0}) + "[status]" + Bytes({1, 0}));
    EXPECT_EQ(services.ticks, 3000u + 6 * 30 + 200 + 50 + 50);
}

TEST_F(RelayBox, MtsStartsDeclinationFirstAndStopsItLast) {
    TMtsTE box;
    ASSERT_TRUE(box.Connect(kRelayPort, true, false));
    peer.Take();
    EXPECT_TRUE(box.MoveWest(10));
    EXPECT_TRUE(box.MoveNorthEast(10));
    EXPECT_TRUE(box.MoveSouthWest(0));
    EXPECT_EQ(peer.Take(), Bytes({0xAA, 0xAB, 0xA4, 0xA8, 0xA9, 0xA5, 0xA6, 0xAA, 0xAB, 0xA7}));
    EXPECT_TRUE(box.MoveEast(-1));
    EXPECT_TRUE(box.StopAll());
    EXPECT_EQ(peer.Take(), Bytes({0xA8, 0xAB, 0xA9, 0xA5, 0xA7}));
}

TEST_F(RelayBox, VssiMovesRightAscensionOnTheLines) {
    TVssiTE cable;
    ASSERT_TRUE(cable.Connect(kRelayPort, true, false));
    EXPECT_EQ(peer.Take(), "[RTS+][DTR+][RTS-][DTR-]");
    EXPECT_TRUE(cable.MoveWest(10));
    EXPECT_TRUE(cable.MoveSouthEast(10));
    EXPECT_EQ(cable.MoveNorth(10).Kind, TOutcome::Refused) << "declination is not wired";
    EXPECT_TRUE(cable.MoveNorthWest(-1));
    EXPECT_TRUE(cable.StopAll());
    EXPECT_EQ(peer.Take(), "[DTR+][DTR-][RTS+][RTS-][DTR+][RTS-][DTR-]");
    EXPECT_EQ(services.ticks, 30u);
}

TEST_F(RelayBox, VerbSendsPulseTrainsFramedByTheLines) {
    TVerbTE box;
    ASSERT_TRUE(box.Connect(kRelayPort, true, false));
    peer.Take();
    EXPECT_TRUE(box.MoveSouthWest(10));
    EXPECT_EQ(peer.Take(), "[DTR+]UU[RTS+][RTS-][DTR-]");
    EXPECT_TRUE(box.MoveSouthEast(-1));
    EXPECT_TRUE(box.MoveEast(-1));
    EXPECT_TRUE(box.StopAll());
    EXPECT_EQ(peer.Take(), "[DTR+]U@@[RTS+][DTR+]\x80[RTS+][RTS-][DTR-]");
}

TEST_F(RelayBox, PortBoxesHaveNoWayToTheirHardwareHere) {
    TAudineTE audine;
    EXPECT_FALSE(audine.Connect(1, true, false));
    EXPECT_TRUE(services.journal.empty());
    TShoestringParTE parallel;
    EXPECT_FALSE(parallel.Connect(4, true, false)); // not a parallel entry
    EXPECT_FALSE(parallel.Connect(17, false, false));
    EXPECT_TRUE(services.journal.empty());
    EXPECT_FALSE(parallel.Connect(18, true, false));
    TShoestringUsbTE usb;
    EXPECT_FALSE(usb.Connect(1, false, false));
    EXPECT_FALSE(usb.Connect(1, true, false));
    ASSERT_EQ(services.journal.size(), 2u);
    // Neither box has a library for this system: the messages say so and name no foreign file.
    EXPECT_NE(services.journal[0].find("The Shoestring GP parallel port is not available on this system."),
              std::string::npos);
    EXPECT_NE(services.journal[1].find("The Shoestring GP USB is not available on this system."), std::string::npos);
    for (const std::string& entry : services.journal) EXPECT_EQ(entry.find(".dll"), std::string::npos) << entry;
}

} // namespace
