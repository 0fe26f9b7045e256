// The fetch of the online catalogue and the atlas' download flow against a catalogue server on
// 127.0.0.1 that the test runs.
#include "atlas/qt/fChart.h"
#include "atlas/qt/uHTTPGetter.h"
#include "atlas/uWebUProvider.h"
#include "core/uVelmorix.h"
#include "tests/atlas/AtlasTestSupport.h"
#include "tests/atlas/qt/LoopbackCatalogServer.h"
#include "tests/core/ChildTest.h"
#include "tests/views/controls/TestApplication.h"

#include <QLabel>
#include <QThread>
#include <QToolButton>

#include <memory>
#include <stdexcept>

namespace {

std::string Fixture() { return ReadWholeFile(AtlasData("usnob_reply.txt")); }

// Keeps the event loop running for the full time. The tests call it before checking that something
// did not happen, since a late callback or request needs loop time to show up.
void Pump(int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Gives each test its own server and getter. The server is declared first and so outlives the
// getter, whose destructor can still run with the other end of the connection in place.
class HTTPGetter : public TWithApplication, public ::testing::Test {
protected:
    HTTPGetter() { server.Body = Fixture(); }
    std::string Url(const std::string& host) const { return "http://" + host + "/viz-bin/VizieR-4?-c=1"; }
    // Runs one fetch to its end; false when the completion did not come (once) on this thread.
    bool Fetch(const std::string& url) {
        // A count rather than a flag, so that a completion delivered twice makes Fetch return
        // false.
        int calls = 0;
        bool onThisThread = false;
        getter.Get(url, [&] {
            ++calls;
            onThisThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        });
        // The 5000 ms are far above the getter's idle time-out of 400 ms, so a stalled reply ends
        // as an error result and not as a failed wait.
        const bool ended = WaitFor([&] { return calls > 0; }, 5000);
        Pump(30);
        return ended && calls == 1 && onThisThread && !getter.Running();
    }

    TLoopbackCatalogServer server;
    THTTPGetter getter{400};
};

} // namespace

TEST_F(HTTPGetter, FetchesTheBodyAsTheAgent) {
    ASSERT_TRUE(Fetch(Url(server.Host())));
    EXPECT_FALSE(getter.IsError());
    EXPECT_EQ(getter.Result(), server.Body);
    ASSERT_EQ(server.Requests.size(), 1u);
    // rfind with start position 0 can match only at the very beginning, which makes this a
    // starts-with check.
    EXPECT_EQ(server.Requests[0].rfind("GET /viz-bin/VizieR-4?-c=1 HTTP/1.1\r\n", 0), 0u) << server.Requests[0];
    EXPECT_NE(server.Requests[0].find("\r\nUser-Agent: MyAgent"), std::string::npos) << server.Requests[0];
}

TEST_F(HTTPGetter, FailuresGiveAnErrorResult) {
    struct Case {
        TServerReply Reply;
        bool Refused;
    } cases[] = {
        {TServerReply::NotFound, false}, {TServerReply::Unavailable, false}, {TServerReply::Stall, false},
        {TServerReply::Short, false},    {TServerReply::Body, true},
    };
    // One getter serves all the cases, so each failure must also leave it ready for the next
    // fetch.
    for (const Case& c : cases) {
        server.Reply = c.Reply;
        ASSERT_TRUE(Fetch(Url(c.Refused ? TLoopbackCatalogServer::ClosedHost() : server.Host())));
        EXPECT_TRUE(getter.IsError()) << static_cast<int>(c.Reply);
        EXPECT_EQ(getter.Result().rfind("ERROR - ", 0), 0u) << getter.Result();
    }
    // Even a text that is no URL must end through the completion, because Fetch waits for it.
    ASSERT_TRUE(Fetch("no url at all"));
    EXPECT_TRUE(getter.IsError());
}

TEST_F(HTTPGetter, SecondGetWhileRunningIsIgnored) {
    server.Reply = TServerReply::Stall;
    int second = 0;
    getter.Get(Url(server.Host()), [] {});
    // The stalled first request keeps the getter busy until its idle time-out, so this call surely
    // meets a running fetch.
    getter.Get(Url(server.Host()) + "&second", [&] { ++second; });
    EXPECT_TRUE(WaitFor([&] { return !getter.Running(); }));
    Pump(100);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(server.Requests.size(), 1u);
}

TEST_F(HTTPGetter, CancelHandsBackNothing) {
    server.Reply = TServerReply::Half;
    // The padding makes the half that is sent more than 10000 bytes long, while the promised
    // length keeps the request open.
    server.Body = Fixture() + std::string(20000, ' ');
    int calls = 0;
    getter.Get(Url(server.Host()), [&] { ++calls; });
    ASSERT_TRUE(WaitFor([&] { return !server.Requests.empty(); }));
    // The request has been logged; this gives part of the body time to reach the getter, so that
    // Cancel has received data to drop.
    Pump(50);
    getter.Cancel();
    EXPECT_FALSE(getter.Running());
    Pump(200);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(getter.Result().empty());
    // Idle again: the next fetch runs, and a completion that throws leaves the getter idle too.
    server.Reply = TServerReply::Body;
    server.Body = Fixture();
    // The count goes up before the throw, so the wait below sees the completion although it fails.
    getter.Get(Url(server.Host()), [&] {
        ++calls;
        throw std::runtime_error("completion failed");
    });
    EXPECT_TRUE(WaitFor([&] { return calls == 1; }));
    EXPECT_FALSE(getter.Running());
    EXPECT_EQ(getter.Result(), server.Body);
}

// The DISABLED_ prefix keeps this out of a normal run. AReplyWithoutEndIsCutAtItsCap starts it by
// name in a child test with a limit of its own.
TEST_F(HTTPGetter, DISABLED_ChildAReplyWithoutEndIsCutAtItsCap) {
    server.Reply = TServerReply::Endless;
    int calls = 0;
    getter.Get(Url(server.Host()), [&] { ++calls; });
    // 32 MB in blocks of 1 KB take a while on a busy machine.
    ASSERT_TRUE(WaitFor([&] { return calls > 0; }, 30000));
    EXPECT_EQ(getter.Result(), "ERROR - Reply too large");
}

TEST_F(HTTPGetter, AReplyWithoutEndIsCutAtItsCap) {
    // Far below what an uncapped reply would take before the server tired.
    EXPECT_EQ(RunChildTest("HTTPGetter.DISABLED_ChildAReplyWithoutEndIsCutAtItsCap", 1536 * kChildTestMiB), 0);
}

TEST_F(HTTPGetter, AServerThatTricklesMeetsTheWholeRequestLimit) {
    // At one byte every 100 ms the promised 100000 bytes take about 10000 seconds; the limit of
    // 1500 ms ends the request after some 15 bytes.
    server.Reply = TServerReply::Trickle;
    // The idle time-out lies beyond the wait, however late the drops come on a loaded machine:
    // only the whole-request limit can end the request in time (the body would take hours).
    THTTPGetter slow(120000, 1500);
    bool ended = false;
    slow.Get(Url(server.Host()), [&] { ended = true; });
    ASSERT_TRUE(WaitFor([&] { return ended; }, 60000));
    EXPECT_EQ(slow.Result(), "ERROR - Time-out");
}

namespace {

// The fixture's stars down to magnitude 16 (one is fainter).
constexpr int kStarsTo16 = 3;

// Runs the real chart window with a real web provider and getter against the loopback server.
// Options() and OnlineCatalogReply() are shared with other tests, so the constructor saves or
// clears them and the destructor puts them back.
class OnlineAtlas : public TWithApplication, public ::testing::Test {
protected:
    OnlineAtlas() {
        savedAtlas = Options().Atlas;
        savedCatalog = Options().Catalog2;
        Options().Atlas.LastRA = 283.39;
        Options().Atlas.LastDe = 33.1;
        Options().Atlas.LastFOV = 0.3;
        Options().Atlas.LastJD = 0;
        // Sends the provider's requests to the loopback server, whose port differs from run to
        // run.
        Options().Atlas.CatalogHost = server.Host();
        Options().Catalog2.FormatID = 3;
        Options().Catalog2.MaxMag = 16;
        Options().Catalog2.MinMag = 0;
        Options().Catalog2.EpochMotion = 2000;
        OnlineCatalogReply().clear();
        server.Body = Fixture();
    }
    ~OnlineAtlas() override {
        // The window must go before the options are restored; left to the member destructors it
        // would still be open while they change.
        window.reset();
        Options().Atlas = savedAtlas;
        Options().Catalog2 = savedCatalog;
        OnlineCatalogReply().clear();
    }
    // Through a getter whose idle time-out no loaded machine reaches, unless the test is of it.
    void Open() { Open(patientGetter); }
    void Open(THTTPGetter& through) {
        // Settled waits on the getter remembered here, so it has to be the one the new window is
        // given.
        used = &through;
        window.reset();
        // Fills the online catalogue's slot and no other.
        window = std::make_unique<TFormChart>(used, nullptr, [](const TCatalogOptions&, const TCatalogOptions&) {
            TChartProviders made;
            made.Slots[kSlotCatalog2] = std::make_unique<TWebUProvider>();
            made.Caption2 = "USNOB";
            return made;
        });
        window->show();
    }
    // A hidden label counts as empty, whatever text it still holds.
    std::string Label() const { return window->LabError()->isHidden() ? "" : window->LabError()->text().toStdString(); }
    // Counts only the hits drawn by the online provider, so objects from another source would not
    // be taken for downloaded stars.
    int Stars() const {
        const TSkyProvider* online = window->View().Provider(kSlotCatalog2);
        int n = 0;
        for (int i = 0; i < window->View().HitCount(); ++i) n += window->View().Hits()[i].Provider == online;
        return n;
    }
    // Returns true at once when no fetch is running, as after a move that needs no download. The
    // 50 ms let the window take over the result.
    bool Settled() {
        const bool ended = WaitFor([&] { return !used->Running(); });
        Pump(50);
        return ended;
    }

    TAtlasOptions savedAtlas;
    TCatalogOptions savedCatalog;
    TLoopbackCatalogServer server;
    // For the server that stalls: it fails at its idle time-out.
    THTTPGetter getter{400};
    THTTPGetter patientGetter{120000};
    THTTPGetter* used = &getter;
    std::unique_ptr<TFormChart> window;
};

} // namespace

TEST_F(OnlineAtlas, DownloadsTheAreaAndReusesIt) {
    Open();
    // Read before any wait: the message must be there as soon as the window is shown.
    EXPECT_EQ(Label(), " Download ... ");
    EXPECT_EQ(Stars(), 0);
    ASSERT_TRUE(Settled());
    EXPECT_EQ(Label(), "");
    EXPECT_EQ(Stars(), kStarsTo16);
    ASSERT_EQ(server.Requests.size(), 1u);
    // %2B is the encoded plus sign in front of the declination.
    EXPECT_NE(server.Requests[0].find("-c=283.383%2B33.100&"), std::string::npos) << server.Requests[0];
    // A move within the reuse radius needs no request.
    window->View().SetView(283.45, 33.15, 0.3);
    ASSERT_TRUE(Settled());
    EXPECT_EQ(server.Requests.size(), 1u);
    EXPECT_EQ(Label(), "");
    EXPECT_GT(Stars(), 0);
}

TEST_F(OnlineAtlas, FailuresShowNoConnectionAndCacheNothing) {
    struct Case {
        TServerReply Reply;
        bool Refused;
    } cases[] = {{TServerReply::Body, true},
                 {TServerReply::NotFound, false},
                 {TServerReply::Unavailable, false},
                 {TServerReply::Stall, false}};
    for (const Case& c : cases) {
        server.Requests.clear();
        server.Reply = c.Reply;
        Options().Atlas.CatalogHost = c.Refused ? TLoopbackCatalogServer::ClosedHost() : server.Host();
        Open(getter);
        ASSERT_TRUE(Settled());
        EXPECT_EQ(Label(), " No internet connection ") << static_cast<int>(c.Reply);
        EXPECT_EQ(Stars(), 0);
        // No area was kept: the same view asks again, and now gets its stars.
        server.Reply = TServerReply::Body;
        Options().Atlas.CatalogHost = server.Host();
        window->RefreshView();
        ASSERT_TRUE(Settled());
        // The log was cleared for this case. A refused connection never reached the server, so
        // only the retry is counted; otherwise the failed request and the retry make 2.
        EXPECT_EQ(server.Requests.size(), c.Refused ? 1u : 2u);
        EXPECT_EQ(Stars(), kStarsTo16);
    }
}

TEST_F(OnlineAtlas, AReplyWithoutStarsIsAskedForOnce) {
    server.Body = "#INFO no rows found\n#END#\n";
    Open();
    ASSERT_TRUE(Settled());
    // Time for a second request, which would come if an empty area were taken for one not yet
    // loaded.
    Pump(100);
    EXPECT_EQ(server.Requests.size(), 1u);
    EXPECT_EQ(Stars(), 0);
    EXPECT_EQ(Label().find("No internet connection"), std::string::npos);
}

TEST_F(OnlineAtlas, ClosingDuringADownloadLeavesNothing) {
    server.Reply = TServerReply::Half;
    server.Body = Fixture() + std::string(20000, ' ');
    Open();
    ASSERT_TRUE(WaitFor([&] { return !server.Requests.empty(); }));
    Pump(50);
    // Without a running download the close below would prove nothing.
    ASSERT_TRUE(patientGetter.Running());
    window->close();
    EXPECT_FALSE(patientGetter.Running());
    // A completion that still came after the close would fill the reply or set the error label in
    // this time.
    Pump(200);
    EXPECT_TRUE(OnlineCatalogReply().empty());
    EXPECT_EQ(Label().find("No internet connection"), std::string::npos);
    // No area was kept: opened again the atlas downloads it.
    server.Reply = TServerReply::Body;
    server.Body = Fixture();
    window->show();
    window->RefreshView();
    ASSERT_TRUE(Settled());
    // The request cut off by the close and the new one.
    EXPECT_EQ(server.Requests.size(), 2u);
    EXPECT_EQ(Stars(), kStarsTo16);
}
