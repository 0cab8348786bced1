// A client that misbehaves: it makes Winamp quit while the server waits in a
// send to it, answers every record slowly, closes the server's window, or
// connects again while it is being dropped. Winamp neither crashes nor stalls,
// and the server keeps serving.
#include "winamp-infoserver/tests/wine/fixture.h"

namespace wt {
namespace {

using HostileClientTest = InfoServerTest;
using S = std::vector<std::string>;

// Winamp's thread is free again: a ping posted now is answered within ms.
bool AnswersWithin(WinampStandin& winamp, DWORD ms) {
    const DWORD t0 = GetTickCount();
    return winamp.Ping(15000) && GetTickCount() - t0 < ms;
}

// The client sends WM_CLOSE to Winamp's main window while the server waits in
// a send to it; Winamp quits the plug-in inside that send, closes and ends.
TEST_F(HostileClientTest, WinampClosedDuringASendToTheClientEndsCleanly) {
    enum How { STATUS_RECORD, TITLE_PUSH, DROP };
    const struct {
        How how;
        const char* name;
    } cases[] = {{STATUS_RECORD, "status answer"}, {TITLE_PUSH, "title push"}, {DROP, "ISC_DROP on disconnect"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProtocolClient client;
        WinampStandin player;
        ASSERT_TRUE(client.Start());
        ASSERT_TRUE(player.Start({"--plugin", PluginPath()}));
        ASSERT_TRUE(client.WaitFor(
            [](const std::vector<ClientRec>& r) {
                for (const ClientRec& x : r)
                    if (x.kind == cl::K_INFOSERVER && x.wParam == kv::ISC_HELLO && x.lParam) return true;
                return false;
            },
            10000));
        ASSERT_TRUE(client.Clear());
        server = kvtest::FindFirstWindow({player.Pid(), nullptr, "TWinAMPCtrl"});
        ASSERT_NO_FATAL_FAILURE(Connect(client));

        ASSERT_TRUE(client.Misbehave(c.how == DROP ? cl::CLOSE_ON_DROP : cl::CLOSE_ON_RECORD, 0, player.Main()));
        if (c.how == STATUS_RECORD) client.Request(server, kv::ISD_STATUS);
        if (c.how == TITLE_PUSH) {
            ASSERT_TRUE(player.ChangeTitle("Closing - Title"));
        }
        if (c.how == DROP) client.Disconnect(server);

        DWORD code = STILL_ACTIVE;
        EXPECT_TRUE(player.Process().Wait(20000, &code)) << "Winamp did not end";
        EXPECT_EQ(0u, code) << "exit code " << Hex(code);
    }
}

// A client that answers every record after 1.5 s holds Winamp's thread for at
// most 100 ms per visualisation record, and then gets none for a second while
// the timer runs on.
TEST_F(HostileClientTest, SlowClientGetsVisualisationRecordsWithAShortBound) {
    ASSERT_NO_FATAL_FAILURE(StartAll());
    ASSERT_TRUE(winamp.SetAnalyser(0, std::vector<int8_t>(160, 20)));
    ASSERT_TRUE(winamp.SetState({{wa::ST_PLAY_STATE, 1}}));
    ASSERT_NO_FATAL_FAILURE(Connect(a));
    ASSERT_TRUE(a.Misbehave(cl::SLOW_RECORDS, 1500));
    const wa::Report before = winamp.Report();
    Request(kv::ISD_SPECTRUM);
    kvtest::PumpFor(3500);
    EXPECT_TRUE(AnswersWithin(winamp, 1000)) << "Winamp's thread waits for the slow client";
    const wa::Report after = winamp.Report();
    EXPECT_LT(after.visTicks.maxUs, 1000000u) << "one tick waited for the slow client";
    EXPECT_GE(after.visTicks.count - before.visTicks.count, 20u) << "the ticks stopped";
    Request(kv::ISD_VIS_OFF);
    EXPECT_TRUE(WaitMatching(
        a, 2, [](const ClientRec& r) { return IsBlock(r, kv::ISD_SPECTRUM); }, 10000))
        << "the records did not resume after the pause";
}

// A client that answers every record after 6 s, while still taking messages:
// once a send to it timed out, the rest of that handler's records are skipped.
TEST_F(HostileClientTest, ARecordThatTimedOutEndsTheHandlersSendsToThatClient) {
    ASSERT_NO_FATAL_FAILURE(StartAll());
    ASSERT_NO_FATAL_FAILURE(Connect(a));
    ASSERT_TRUE(a.Misbehave(cl::SLOW_RECORDS, 6000));
    const DWORD t0 = GetTickCount();
    ASSERT_TRUE(winamp.ChangeTitle("Slow - Title"));  // title, album and artist follow
    ASSERT_TRUE(winamp.Ping(30000));
    EXPECT_LT(GetTickCount() - t0, 9000u) << "each of the three records waited for the client";
    ASSERT_TRUE(a.Misbehave(0));
    EXPECT_EQ(S{Text(kv::ISD_TITLE_UPDATE, "Slow - Title")},
              Filter(a.Record(), [](const ClientRec& r) { return r.kind == cl::K_COPYDATA; }));
}

// A posted or sent WM_CLOSE does not destroy the server's window.
TEST_F(HostileClientTest, ServerWindowOutlivesWmClose) {
    ASSERT_NO_FATAL_FAILURE(StartAll());
    ASSERT_NO_FATAL_FAILURE(Connect(a));
    PostMessageA(server, WM_CLOSE, 0, 0);
    ASSERT_TRUE(winamp.Ping());
    DWORD_PTR result = 1;
    EXPECT_TRUE(SendMessageTimeoutA(server, WM_CLOSE, 0, 0, SMTO_NORMAL, 5000, &result));
    EXPECT_EQ(0u, result);
    ASSERT_TRUE(winamp.Ping());
    EXPECT_TRUE(IsWindow(server));
    Request(kv::ISD_FILEURL);
    EXPECT_EQ(S{Text(kv::ISD_FILEURL, "C:\\Music\\Track.mp3")}, Take());
}

// The client connects again from inside the ISC_DROP of its disconnect: it
// stays the client, and the poll timer serves it.
TEST_F(HostileClientTest, ClientThatReconnectsDuringItsDropStaysConnected) {
    ASSERT_NO_FATAL_FAILURE(StartAll());
    ASSERT_TRUE(winamp.SetState({{wa::ST_PLAY_STATE, 1}, {wa::ST_POSITION_MS, 7000}}));
    ASSERT_NO_FATAL_FAILURE(Connect(a));
    ASSERT_TRUE(WaitMatching(
        a, 1, [](const ClientRec& r) { return IsValue(r, kv::ISV_POSITION); }, 5000));
    ASSERT_TRUE(a.Misbehave(cl::RECONNECT_ON_DROP));
    EXPECT_EQ(1, a.Disconnect(server));
    EXPECT_EQ((S{Drop(true), Drop(), Accept(server)}),
              Filter(a.Record(), [](const ClientRec& r) { return r.kind == cl::K_INFOSERVER; }));
    a.Clear();
    Request(kv::ISD_FILEURL);
    EXPECT_EQ(S{Text(kv::ISD_FILEURL, "C:\\Music\\Track.mp3")}, Take());
    ASSERT_TRUE(winamp.SetState({{wa::ST_POSITION_MS, 9000}}));
    EXPECT_TRUE(WaitMatching(
        a, 1, [](const ClientRec& r) { return IsValue(r, kv::ISV_POSITION); }, 5000))
        << "the poll timer runs without the client";
}

}  // namespace
}  // namespace wt
