// The INDI stream reader: elements without a root, split at any byte, BLOBs decoded, numbers in
// both forms; and the device ids.
#include "views/platform/IndiClient.h"
#include "views/platform/IndiProperties.h"

#include <gtest/gtest.h>

#include <clocale>
#include <map>
#include <string>

namespace {

// What the reader found, kept as a client keeps it.
struct TRecorder final : TIndiStreamSink {
    std::vector<TIndiProperty> defined;
    std::vector<std::pair<std::string, std::vector<TIndiElement>>> sets;
    std::vector<TIndiState> setStates;
    std::vector<std::string> setMessages, deleted, messages;
    void OnDefine(TIndiProperty property) override { defined.push_back(std::move(property)); }
    void OnSet(const std::string& device, const std::string& name, TIndiKind, bool hasState, TIndiState state,
               std::vector<TIndiElement> elements, const std::string& message) override {
        sets.emplace_back(device + "." + name, std::move(elements));
        setStates.push_back(hasState ? state : TIndiState::Idle);
        setMessages.push_back(message);
    }
    void OnDelete(const std::string& device, const std::string& name, const std::string&) override {
        deleted.push_back(device + "." + name);
    }
    void OnMessage(const std::string& device, const std::string& text) override { messages.push_back(device + ": " + text); }
};

// As Debian's simulators send it, with a BLOB of bytes 0..255.
std::string RecordedStream() {
    QByteArray bytes;
    for (int i = 0; i < 256; ++i) bytes.append(static_cast<char>(i));
    const std::string blob = bytes.toBase64().toStdString();
    return "<defSwitchVector device=\"CCD Simulator\" name=\"CONNECTION\" label=\"Connection\" group=\"Main Control\" "
           "state=\"Idle\" perm=\"rw\" rule=\"OneOfMany\" timeout=\"60\" timestamp=\"2026-01-01T00:00:00\">\n"
           "    <defSwitch name=\"CONNECT\" label=\"Connect\">\nOff\n    </defSwitch>\n"
           "    <defSwitch name=\"DISCONNECT\" label=\"Disconnect\">\nOn\n    </defSwitch>\n</defSwitchVector>\n"
           "<defNumberVector device=\"Telescope Simulator\" name=\"EQUATORIAL_EOD_COORD\" state=\"Idle\" perm=\"rw\">\n"
           "  <defNumber name=\"RA\" format=\"%010.6m\" min=\"0\" max=\"24\" step=\"0\">\n4:30:00\n  </defNumber>\n"
           "  <defNumber name=\"DEC\" format=\"%010.6m\" min=\"-90\" max=\"90\" step=\"0\">\n-5 30 0\n  </defNumber>\n"
           "</defNumberVector>\n"
           "<setNumberVector device=\"Focuser Simulator\" name=\"ABS_FOCUS_POSITION\" state=\"Alert\" "
           "message=\"Requested position out of bound\">\n  <oneNumber name=\"FOCUS_ABSOLUTE_POSITION\">\n50000\n"
           "  </oneNumber>\n</setNumberVector>\n"
           "<message device=\"Telescope Simulator\" timestamp=\"2026-01-01T00:00:01\" message=\"already unparked\"/>\n"
           "<setBLOBVector device=\"CCD Simulator\" name=\"CCD1\" state=\"Ok\">\n  <oneBLOB name=\"CCD1\" size=\"256\" "
           "format=\".fits\" len=\"256\">\n" + blob.substr(0, 100) + "\n" + blob.substr(100) +
           "\n  </oneBLOB>\n</setBLOBVector>\n"
           "<delProperty device=\"CCD Simulator\" timestamp=\"2026-01-01T00:00:02\"/>\n"
           "<defTextVector device=\"A &amp; B\" name=\"DRIVER_INFO\" perm=\"ro\" state=\"Idle\">"
           "<defText name=\"DRIVER_INTERFACE\">22</defText></defTextVector>";
}

void ExpectRecorded(const TRecorder& r) {
    ASSERT_EQ(r.defined.size(), 3u);
    EXPECT_EQ(r.defined[0].Name, "CONNECTION");
    EXPECT_EQ(r.defined[0].Rule, "OneOfMany");
    EXPECT_EQ(r.defined[0].Kind, TIndiKind::Switch);
    EXPECT_EQ(r.defined[0].OnSwitch(), "DISCONNECT");
    const TIndiElement* ra = r.defined[1].Find("RA");
    ASSERT_NE(ra, nullptr);
    EXPECT_DOUBLE_EQ(ra->Number, 4.5);
    EXPECT_DOUBLE_EQ(ra->Max, 24);
    EXPECT_DOUBLE_EQ(r.defined[1].Find("DEC")->Number, -5.5);
    EXPECT_EQ(r.defined[2].Device, "A & B");
    EXPECT_EQ(r.defined[2].Find("DRIVER_INTERFACE")->Text, "22");
    ASSERT_EQ(r.sets.size(), 2u);
    EXPECT_EQ(r.sets[0].first, "Focuser Simulator.ABS_FOCUS_POSITION");
    EXPECT_EQ(r.setStates[0], TIndiState::Alert);
    EXPECT_EQ(r.setMessages[0], "Requested position out of bound");
    EXPECT_DOUBLE_EQ(r.sets[0].second.at(0).Number, 50000);
    const TIndiElement& blob = r.sets[1].second.at(0);
    EXPECT_EQ(blob.Format, ".fits");
    EXPECT_EQ(blob.BlobSize, 256);
    ASSERT_EQ(blob.Blob.size(), 256);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(static_cast<unsigned char>(blob.Blob[i]), i);
    EXPECT_EQ(r.messages, std::vector<std::string>{"Telescope Simulator: already unparked"});
    EXPECT_EQ(r.deleted, std::vector<std::string>{"CCD Simulator."});
}

TEST(IndiStream, ReadsTheStreamWhole) {
    TRecorder r;
    TIndiStreamReader reader(r);
    const std::string stream = RecordedStream();
    ASSERT_TRUE(reader.Feed(stream.data(), stream.size()));
    ExpectRecorded(r);
}

TEST(IndiStream, ReadsTheStreamSplitAtEveryByte) {
    const std::string stream = RecordedStream();
    for (size_t split = 1; split < stream.size(); ++split) {
        TRecorder r;
        TIndiStreamReader reader(r);
        ASSERT_TRUE(reader.Feed(stream.data(), split));
        ASSERT_TRUE(reader.Feed(stream.data() + split, stream.size() - split));
        ExpectRecorded(r);
        if (HasFatalFailure() || HasFailure()) FAIL() << "split at " << split;
    }
}

TEST(IndiStream, ReadsAByteAtATime) {
    const std::string stream = RecordedStream();
    TRecorder r;
    TIndiStreamReader reader(r);
    for (char c : stream) ASSERT_TRUE(reader.Feed(&c, 1));
    ExpectRecorded(r);
}

TEST(IndiStream, StopsAtAStreamThatIsNoXml) {
    TRecorder r;
    TIndiStreamReader reader(r);
    const std::string broken = "<defTextVector device=\"x\" name=\"y\"></defNumberVector>";
    EXPECT_FALSE(reader.Feed(broken.data(), broken.size()));
    EXPECT_FALSE(reader.Error().empty());
    EXPECT_TRUE(r.defined.empty());
}

// Also under a locale whose decimal mark is a comma: the server's numbers always use a point.
TEST(IndiStream, ReadsNumbersInBothForms) {
    const std::map<std::string, double> cases = {{"12.25", 12.25}, {" -0.5 ", -0.5},   {"4:30:00", 4.5}, {"-5:30", -5.5},
                                                 {"10 15 36", 10.26}, {"1e3", 1000}, {"+2.5", 2.5}};
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    for (const char* locale : {"C", "de_DE.UTF-8"}) {
        if (std::setlocale(LC_NUMERIC, locale) == nullptr) continue;
        for (const auto& [text, expected] : cases) {
            double value = 0;
            ASSERT_TRUE(ParseIndiNumber(text, value)) << locale << ": " << text;
            EXPECT_NEAR(value, expected, 1e-12) << locale << ": " << text;
        }
        double value = 0;
        for (const char* bad : {"", "abc", "4:x", "1:2:3:4", "nan", "1,5"})
            EXPECT_FALSE(ParseIndiNumber(bad, value)) << locale << ": " << bad;
    }
    std::setlocale(LC_NUMERIC, previous.c_str());
}

TEST(IndiStream, ReadsDeviceIds) {
    TIndiAddress address;
    ASSERT_TRUE(ParseIndiId("indi:localhost:7624/CCD Simulator", address));
    EXPECT_EQ(address.Host, "localhost");
    EXPECT_EQ(address.Port, 7624);
    EXPECT_EQ(address.Device, "CCD Simulator");
    EXPECT_EQ(IndiId(address), "indi:localhost:7624/CCD Simulator");
    ASSERT_TRUE(ParseIndiId("indi:[::1]:7000/EQMod Mount/2", address));
    EXPECT_EQ(address.Host, "::1");
    EXPECT_EQ(address.Device, "EQMod Mount/2");
    for (const char* bad : {"indi:", "indi:localhost/CCD", "indi:localhost:7624/", "alpaca:localhost:7624/x", "indi:h:0/x"})
        EXPECT_FALSE(ParseIndiId(bad, address)) << bad;
}

} // namespace
