// Connections: announcement, connect, replace, drop, disconnect, the named
// client's checks, a client that vanishes or hangs, and the end of the server.
#include "winamp-infoserver/tests/wine/fixture.h"

namespace wt {
namespace {

using ConnectionTest = InfoServerTest;

// The announcement and the farewell go through the window tree: a top-level
// window hears each once, its child twice, its grandchild four times.
TEST_F(ConnectionTest, AnnouncesItsHiddenWindowThroughTheWindowTree) {
    ASSERT_NO_FATAL_FAILURE(StartAll({}, {"--children"}));
    auto atDepth = [](const std::vector<ClientRec>& rec, uint32_t depth) {
        return Filter(rec, [depth](const ClientRec& r) { return r.depth == depth; });
    };
    EXPECT_EQ(std::vector<std::string>{Hello(server)}, atDepth(helloRecord, 0));
    EXPECT_EQ(std::vector<std::string>(2, Hello(server)), atDepth(helloRecord, 1));
    EXPECT_EQ(std::vector<std::string>(4, Hello(server)), atDepth(helloRecord, 2));
    DWORD pid = 0;
    GetWindowThreadProcessId(server, &pid);
    EXPECT_EQ(winamp.Pid(), pid);
    EXPECT_EQ("TWinAMPCtrl", WindowText(server));
    EXPECT_FALSE(IsWindowVisible(server));
    EXPECT_EQ(GetDesktopWindow(), GetAncestor(server, GA_PARENT));

    // Winamp's main window is top-level too and hears it exactly once.
    size_t hellos = 0;
    for (const wa::LogEntry& e : winamp.Log())
        if (e.msg == infoServer && e.wParam == kv::ISC_HELLO && e.lParam == static_cast<int32_t>(H(server))) ++hellos;
    EXPECT_EQ(1u, hellos);
    EXPECT_EQ(std::vector<std::string>{}, Settled());

    ASSERT_TRUE(winamp.Call(wa::CALL_QUIT));
    ASSERT_TRUE(a.WaitCount(7, 5000));
    kvtest::PumpFor(300);
    std::vector<ClientRec> rec = a.Record();
    EXPECT_EQ(std::vector<std::string>{Hello(nullptr)}, atDepth(rec, 0));
    EXPECT_EQ(std::vector<std::string>(2, Hello(nullptr)), atDepth(rec, 1));
    EXPECT_EQ(std::vector<std::string>(4, Hello(nullptr)), atDepth(rec, 2));
}

TEST_F(ConnectionTest, ConnectOrderForTheSameClientANewClientAndZero) {
    ASSERT_NO_FATAL_FAILURE(StartAll());
    ASSERT_NO_FATAL_FAILURE(Connect(a));

    // The connected client connects again: dropped, then accepted again.
    a.Connect(server);
    ASSERT_TRUE(a.WaitCount(2, 5000));
    EXPECT_EQ((std::vector<std::string>{Drop(), Accept(server)}), Take());

    // A new client replaces it: the old one is dropped (posted), the new one accepted.
    ProtocolClient b;
    ASSERT_TRUE(b.Start());
    b.Connect(server);
    ASSERT_TRUE(b.WaitCount(1, 5000));
    EXPECT_EQ(std::vector<std::string>{Accept(server)}, Take(b));
    EXPECT_EQ(std::vector<std::string>{Drop()}, Take());

    // Requests from anyone are answered to the client, now b.
    Request(kv::ISD_FILEURL);
    EXPECT_EQ(std::vector<std::string>{Text(kv::ISD_FILEURL, "C:\\Music\\Track.mp3")}, Take(b));
    EXPECT_EQ(std::vector<std::string>{}, Take());

    // Connect with 0: the client is dropped and nobody is accepted.
    PostToServer(kv::ISC_CONNECT, 0);
    EXPECT_EQ(std::vector<std::string>{Drop()}, Take(b));
    Request(kv::ISD_FILEURL);
    EXPECT_EQ(std::vector<std::string>{}, Take(b));
    EXPECT_EQ(std::vector<std::string>{}, Take());

    // ISC_DROP with a window connects that window.
    a.Post(cl::LPARAM_SELF, server, 0, kv::ISC_DROP, 0);
    ASSERT_TRUE(a.WaitCount(1, 5000));
    EXPECT_EQ(std::vector<std::string>{Accept(server)}, Take());
    Request(kv::ISD_ARTIST);
    EXPECT_EQ(std::vector<std::string>{Text(kv::ISD_ARTIST, "")}, Take());
    EXPECT_EQ(std::vector<std::string>{}, Take(b));
}

TEST_F(ConnectionTest, DisconnectFromAStrangerChangesNothingFromTheClientDropsIt) {
    ASSERT_NO_FATAL_FAILURE(StartAll());
    ProtocolClient b;
    ASSERT_TRUE(b.Start());
    // No client yet: a disconnect is answered 1 and does nothing.
    EXPECT_EQ(1, b.Disconnect(server));
    ASSERT_NO_FATAL_FAILURE(Connect(a));

    EXPECT_EQ(1, b.Disconnect(server));
    Request(kv::ISD_ARTIST);
    EXPECT_EQ(std::vector<std::string>{Text(kv::ISD_ARTIST, "")}, Take());
    EXPECT_EQ(std::vector<std::string>{}, Take(b));

    // The client's own disconnect: ISC_DROP is sent to it while it waits in
    // its ISC_DISCONNECT, and nothing reaches it afterwards.
    EXPECT_EQ(1, a.Disconnect(server));
    std::vector<ClientRec> rec = a.Record();
    ASSERT_EQ(1u, rec.size());
    EXPECT_EQ(Drop(true), Describe(rec[0]));
    EXPECT_TRUE(rec[0].flags & cl::REC_IN_OWN_SEND);
    a.Clear();
    Request(kv::ISD_ARTIST);
    EXPECT_EQ(std::vector<std::string>{}, Take());
}

TEST_F(ConnectionTest, NamedClientThatIsNoWindowOrOfTheServersProcessIsIgnored) {
    ASSERT_NO_FATAL_FAILURE(StartAll());
    ASSERT_NO_FATAL_FAILURE(Connect(a));
    winamp.ClearLog();
    const int32_t named[] = {0x0BADF00D, static_cast<int32_t>(H(winamp.Main())), static_cast<int32_t>(H(server)),
                             static_cast<int32_t>(H(winamp.Control()))};
    for (int32_t w : named) {
        PostToServer(kv::ISC_CONNECT, w);
        PostToServer(kv::ISC_DROP, w);
    }
    EXPECT_EQ(std::vector<std::string>{}, Settled());
    // Nothing was posted or sent into Winamp's own window.
    for (const wa::LogEntry& e : winamp.Log()) {
        EXPECT_NE(infoServer, e.msg) << "wParam " << e.wParam;
        EXPECT_NE(static_cast<uint32_t>(WM_COPYDATA), e.msg);
        EXPECT_NE(kv::WM_INFOSERVER_EVENT, e.msg);
        EXPECT_NE(kv::WM_INFOSERVER_VALUE, e.msg);
    }
    // The client stays connected.
    Request(kv::ISD_ARTIST);
    EXPECT_EQ(std::vector<std::string>{Text(kv::ISD_ARTIST, "")}, Take());
}

TEST_F(ConnectionTest, ClientDestroyedWithoutDisconnectIsForgottenOnTheNextTick) {
    ASSERT_NO_FATAL_FAILURE(StartAll());
    ASSERT_TRUE(winamp.SetState({{wa::ST_PLAY_STATE, 1}, {wa::ST_POSITION_MS, 5000}}));
    ASSERT_NO_FATAL_FAILURE(Connect(a));
    Request(kv::ISD_BEAT);
    ASSERT_TRUE(WaitMatching(
        a, 1, [](const ClientRec& r) { return IsValue(r, kv::ISV_POSITION); }, 5000));
    ASSERT_TRUE(WaitMatching(
        a, 1, [](const ClientRec& r) { return IsValue(r, kv::ISD_BEAT); }, 5000));

    ASSERT_TRUE(a.DestroyProtocolWindow());
    // Within a few poll ticks the server stops asking Winamp for the
    // position and the visualisation data.
    bool quiet = kvtest::PumpUntil(
        [&] {
            winamp.ClearLog();
            kvtest::PumpFor(1200);
            std::vector<wa::LogEntry> log = winamp.Log();
            return PluginRequests(log).empty() && CountPseudo(log) == 0;
        },
        10000);
    EXPECT_TRUE(quiet) << "the server still polls a client that is gone";

    // A new window of the same process connects as any new client.
    a.NewProtocolWindow();
    a.Clear();
    ASSERT_NO_FATAL_FAILURE(Connect(a));
}

TEST_F(ConnectionTest, QuitDropsTheClientThenAnnouncesZero) {
    ASSERT_NO_FATAL_FAILURE(StartAll());
    ASSERT_TRUE(winamp.SetState({{wa::ST_PLAY_STATE, 1}}));
    ASSERT_NO_FATAL_FAILURE(Connect(a));
    Request(kv::ISD_BEAT);
    ASSERT_TRUE(WaitMatching(
        a, 1, [](const ClientRec& r) { return IsValue(r, kv::ISD_BEAT); }, 5000));

    wa::CallDone done;
    ASSERT_TRUE(winamp.Call(wa::CALL_QUIT, &done));
    kvtest::PumpFor(300);
    // Beat levels until the drop; then the drop (sent) and the farewell, and nothing after.
    std::vector<std::string> all = Describe(a.Record());
    size_t drop = 0;
    while (drop < all.size() && all[drop].rfind("VALUE 0x500 ", 0) == 0)
        ++drop;
    EXPECT_EQ((std::vector<std::string>{Drop(true), Hello(nullptr)}),
              std::vector<std::string>(all.begin() + drop, all.end()));
    EXPECT_FALSE(IsWindow(server));
}

// A client whose thread stops handling messages holds Winamp's thread at
// most for the send's bound, and Winamp keeps handling messages sent to it
// meanwhile.
TEST_F(ConnectionTest, HungClientDoesNotHangWinamp) {
    ASSERT_NO_FATAL_FAILURE(StartAll());
    ASSERT_NO_FATAL_FAILURE(Connect(a));
    ASSERT_TRUE(a.Hang(16000));
    kvtest::PumpFor(300);

    const DWORD t0 = GetTickCount();
    Request(kv::ISD_ARTIST);
    kvtest::PumpFor(700);
    // Winamp's thread now waits in its WM_COPYDATA; a message sent to
    // Winamp is handled all the same.
    const DWORD s0 = GetTickCount();
    EXPECT_EQ(0, winamp.SendToMain(WM_USER, 0, 104, 8000));
    EXPECT_LT(GetTickCount() - s0, 3000u) << "messages to Winamp wait for the hung client";

    // A message posted behind the request is handled once the send gave up.
    ASSERT_TRUE(winamp.Ping(15000));
    const DWORD waited = GetTickCount() - t0;
    EXPECT_LT(waited, 11000u) << "the send to a hung client is not bounded";
    EXPECT_GE(waited, 1500u) << "the server did not wait for its client at all";

    // Quit while the client still hangs: the ISC_DROP send is bounded too.
    wa::CallDone done;
    ASSERT_TRUE(winamp.Call(wa::CALL_QUIT, &done, 15000));
    EXPECT_LT(done.elapsedMs, 8000u);
    EXPECT_LT(GetTickCount() - t0, 15000u) << "the client's hang ended before the checks";
}

}  // namespace
}  // namespace wt
