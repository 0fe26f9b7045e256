// The script's serial port on a pseudo-terminal peer, its output text and files, and the system
// functions, which reach only the test's service object.
#include "tests/plugin/picamdesk/PtyPeer.h"
#include "tests/plugin/picamdesk/ScriptTestBed.h"
#include "views/platform/RegisteredMessages.h"

#include "core/LibUiHooks.h"
#include "plugin/picamdesk/host/uMiscFeedback.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

struct ScriptSerial : ::testing::Test {
    TPtyPeer peer{3};
    TPeerServices services{peer};
    void SetUp() override { RegisterDeskScriptFunctions(); }
    void TearDown() override { ReleaseScriptSerialPort(); }
};

TEST_F(ScriptSerial, DtroffOpensThePortWithDtrLowAndTheBytesReachThePeer) {
    peer.replies = {{"ping", "pong"}};
    const TScriptRun run = RunScript("ok = serial.connect(3, \"DtrOff\")\n"
                                     "PRINT str$(ok) + str$(serial.send(\"ping\"))\n");
    EXPECT_EQ(run.error, "");
    EXPECT_EQ(peer.Take(), "[RTS+]ping");
    EXPECT_EQ(run.output, (std::vector<std::string>{"11"}));
    // The port stays with the script until it is freed.
    EXPECT_EQ(RunScript("PRINT serial.receive$()\nserial.disconnect()").output, (std::vector<std::string>{"pong"}));
    // Without the option the line goes high as usual.
    EXPECT_EQ(RunScript("x = serial.connect(3)").error, "");
    EXPECT_EQ(peer.Take(), "[RTS+][DTR+]");
}

TEST_F(ScriptSerial, SendingAndReceivingNeedAConnectOfTheScript) {
    struct Case {
        const char* script;
        const char* error;
    };
    for (const Case& c : {Case{"x = serial.send(\"a\")", "Serial port not connected - Line: 1"},
                          Case{"PRINT 1\nx$ = serial.receive()", "Serial port not connected - Line: 2"},
                          Case{"x = serial.connect(3)\nserial.disconnect()\nx = serial.send(\"a\")",
                               "Serial port not connected - Line: 3"},
                          // A port that cannot be opened answers 0 and sending then answers 0.
                          Case{"x = serial.connect(31)\nIF x <> 0 THEN y = 1/0\nIF serial.send(\"a\") <> 0 THEN y = 1/0", ""}})
        EXPECT_EQ(RunScript(c.script).error, c.error) << c.script;
}

struct ScriptOutput : TScriptPanelBed, ::testing::Test {};

TEST_F(ScriptOutput, TheTextIsEveryLineWithCrLfAndGoesToFilesAndTheClipboard) {
    std::string clipboard;
    const TClipboardHandler previous = SetClipboardHandler({nullptr, nullptr, nullptr, [&](const std::string& text) {
                                                                clipboard = text;
                                                                return true;
                                                            }, nullptr});
    const std::string file = home.root + "out.txt";
    const TScriptRun run = Script("PRINT \"a\"\nPRINT \"b\"\nt$ = output.text()\n"
                               "output.save(\"" + file + "\")\noutput.append(\"" + file + "\")\noutput.copy()\n"
                               "PRINT len(t$)");
    SetClipboardHandler(previous);
    EXPECT_EQ(run.error, "");
    EXPECT_EQ(FileText(file), "a\r\nb\r\na\r\nb\r\n");
    EXPECT_EQ(clipboard, "a\r\nb\r\n");
    ASSERT_EQ(run.output.size(), 3u);
    EXPECT_EQ(run.output[2], "6");
    EXPECT_EQ(Script("output.save(\"" + home.root + "none/x.txt\")").error, "Cannot save file - Line: 1");
}

TEST_F(ScriptOutput, SystemFunctionsReachTheServiceObject) {
    TRecordingServices& services = bed.services;
    const TScriptRun run = Script("q$ = chr$(34)\nsystem.execute(\"/usr/bin/tool -v \" + q$ + \"two words\" + q$ + \" last\")\n"
                               "system.execute(\"\")\n"
                               "system.shutdown()\n");
    EXPECT_EQ(run.error, "");
    EXPECT_EQ(services.journal, (std::vector<std::string>{"start /usr/bin/tool [-v] [two words] [last]", "power off"}));
}

TEST_F(ScriptOutput, SpeechBroadcastsAndPreprocessing) {
    TRecordingServices& services = bed.services;
    std::vector<std::string> said;
    services.objects = [&](const std::string&) { return std::make_unique<TRecordingObject>(said); };
    std::vector<std::string> received;
    TMessageReceiver generic([&](uint32_t, intptr_t w, intptr_t l) {
        received.push_back("generic " + std::to_string(w) + " " + std::to_string(l));
        return intptr_t{0};
    });
    TMessageReceiver other([&](uint32_t, intptr_t w, intptr_t l) {
        received.push_back("other " + std::to_string(w) + " " + std::to_string(l));
        return intptr_t{0};
    });
    ASSERT_TRUE(generic.Listen("QZ_GENERIC"));
    ASSERT_TRUE(other.Listen("VelmorixScriptTest"));
    const TScriptRun run = Script("speak(\"hello\")\npauseresume()\nsystem.broadcast(\"VelmorixScriptTest\", 3.7, -2)\n");
    EXPECT_EQ(run.error, "");
    EXPECT_EQ(received, (std::vector<std::string>{"generic 2 0", "other 3 -2"}));
    ReleaseSpeech(); // the voice notes into this test's journal
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said.back().substr(0, 17), "call Speak 'hello");
    // The panel tests' host is version 600.
    static std::string preprocessed;
    HostCallback = [](int32_t code, intptr_t p1, intptr_t, intptr_t, intptr_t) -> intptr_t {
        if (code == HOST_VERSION) return PLUGIN_HOST_VERSION;
        if (code == HOST_PREPROCESS) preprocessed = reinterpret_cast<const char*>(p1);
        return code == HOST_PREPROCESS ? 7 : 0;
    };
    EXPECT_EQ(Script("PRINT preprocessing(\"#PREPROCESSING\")").output, (std::vector<std::string>{"7"}));
    EXPECT_EQ(preprocessed, "#PREPROCESSING");
    HostCallback = [](int32_t code, intptr_t, intptr_t, intptr_t, intptr_t) -> intptr_t {
        return code == HOST_VERSION ? 501 : 0;
    };
    EXPECT_EQ(Script("x = preprocessing(\"a\")").error, "Preprocessing requires QZ5 Service Pack 2 - Line: 1");
}

} // namespace
