// The protocol served from the window: connections, the named client's
// checks, the answers to requests, texts, the status record and the poll
// tick's position reports.
#include <cmath>
#include <limits>
#include <thread>

#include "wmp-infoserver/tests/wine/fixture.h"

namespace wmpt {
namespace {

using ServingTest = WmpdeckTest;

// Appends the status record after the texts, the order in which the server answers. The count
// exists because ISD_STATUS brings the record twice; with empty texts the result is the status
// alone.
Lines WithStatus(Lines texts, const std::vector<int32_t>& status, int times = 1) {
    for (int i = 0; i < times; ++i)
        texts.push_back(Status(status));
    return texts;
}

TEST_F(ServingTest, ConnectOrderRepeatReplaceZeroDropAndDisconnects) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(Connect());

    // The client connects again: dropped, then accepted again.
    client.Connect(server);
    // A repeated connect is not a no-op: the same window first gets its drop and then a fresh
    // accept, so both must appear and in this order.
    EXPECT_EQ((Lines{Drop(), Accept(server)}), TakeAfter(2, 5000));

    // A new client replaces it.
    ProtocolClient b;
    ASSERT_TRUE(b.Start({"--name", kv::WMP_SERVER_MESSAGE}));
    b.Connect(server);
    EXPECT_EQ(Lines{Accept(server)}, TakeAfter(1, 5000, b));
    // The replaced client learns of its loss through a single drop, while the accept goes to the
    // new window only.
    EXPECT_EQ(Lines{Drop()}, Take());

    // Requests from anyone are answered to the client.
    Request(kv::ISD_FILEURL);
    EXPECT_EQ(WithStatus(MediaTexts(), DefaultStatus()), Take(b));
    EXPECT_EQ(Lines{}, Take());

    // Connect with 0: dropped, nobody accepted, nothing answered.
    EXPECT_EQ(1, SendToServer(server, kv::ISC_CONNECT, 0));
    EXPECT_EQ(Lines{Drop()}, TakeAfter(1, 5000, b));
    Request(kv::ISD_STATUS);
    EXPECT_EQ(Lines{}, Take(b));

    // ISC_DROP with a window connects it.
    client.Post(cl::LPARAM_SELF, server, 0, kv::ISC_DROP, 0);
    EXPECT_EQ(Lines{Accept(server)}, TakeAfter(1, 5000));

    // A stranger's disconnect changes nothing; the client's own is answered
    // with a drop sent while it waits, and nothing follows.
    EXPECT_EQ(1, b.Disconnect(server));
    EXPECT_EQ(Lines{}, Take(b));
    EXPECT_EQ(1, client.Disconnect(server));
    std::vector<ClientRec> rec = client.Record();
    ASSERT_EQ(1u, rec.size());
    EXPECT_EQ(Drop(true), Describe(rec[0]));
    EXPECT_TRUE(rec[0].flags & cl::REC_IN_OWN_SEND);
    // Record was used to look at the flags, so the drop it showed is cleared here; otherwise the
    // check for an empty record after the title request would find it.
    client.Clear();
    Request(kv::ISD_TITLE);
    EXPECT_EQ(Lines{}, Take());
    EXPECT_EQ(Lines{}, Take(b));
}

// Covers reentrancy in the disconnect path. If the server forgot its client only after the drop's
// send returned, it would wipe out the newcomer accepted during that send, and the title request
// below would go unanswered.
TEST_F(ServingTest, AConnectThatArrivesWhileTheLeavingClientIsDroppedIsKept) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(Connect());
    ProtocolClient b;
    ASSERT_TRUE(b.Start({"--name", kv::WMP_SERVER_MESSAGE}));
    const HWND newcomer = b.Wnd();
    // The leaving client takes its time over the drop; meanwhile another
    // thread sends a connect, which the server handles inside that wait.
    ASSERT_TRUE(client.Hang(1500));
    std::thread other([&] {
        // The 300 ms let the main thread enter the disconnect first. The drop then waits on a
        // client hung for 1500 ms, so the connect lands well inside that wait.
        Sleep(300);
        DWORD_PTR r = 0;
        // A message sent from another thread is handled only while the receiving thread waits in a
        // send or fetches messages, which is what gets the connect into the middle of the
        // disconnect. The 10000 ms limit keeps join from blocking forever if it is never handled.
        SendMessageTimeoutA(server, infoServer, kv::ISC_CONNECT, reinterpret_cast<LPARAM>(newcomer), SMTO_NORMAL, 10000,
                            &r);
    });
    EXPECT_EQ(1, SendToServer(server, kv::ISC_DISCONNECT, static_cast<int32_t>(H(client.Wnd()))));
    other.join();
    EXPECT_EQ(Lines{Accept(server)}, TakeAfter(1, 5000, b));
    Request(kv::ISD_TITLE);
    EXPECT_EQ(WithStatus(MediaTexts(), DefaultStatus()), Take(b));
    // The leaving client gets its drop and nothing more; the title texts went to the newcomer
    // alone.
    EXPECT_EQ(Lines{Drop(true)}, Take());
}

TEST_F(ServingTest, AHungClientHoldsThePlayerOnlyAsLongAsTheSendBound) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_TRUE(client.Hang(16000));
    // Uses up about 300 of the 16000 ms of hang before timing starts, so roughly 15700 ms remain
    // at t0. An unbounded send would therefore last past the 11000 ms limit and be noticed.
    kvtest::PumpFor(300);
    // Six records for the hung client: the first send gives up after its
    // bound, the others find the client hung.
    const DWORD t0 = GetTickCount();
    PostMessageA(server, infoServer, kv::ISC_REQUEST, kv::ISD_STATUS);  // the client cannot post now
    DrainThread();
    const DWORD waited = GetTickCount() - t0;
    EXPECT_LT(waited, 11000u) << "the sends to a hung client are not bounded";
    // The lower limit catches a server that skips a slow client at once: a return after a few
    // milliseconds would pass the upper limit but fail here.
    EXPECT_GE(waited, 1500u) << "the server did not wait for its client at all";
    // Leaving, the drop to the hung client is bounded too.
    const DWORD d0 = GetTickCount();
    // Closing runs as a handler of its own with a new CLIENT_SEND_TIMEOUT of 5000 ms, so 6000
    // leaves one second of slack.
    first.Close();
    EXPECT_LT(GetTickCount() - d0, 6000u);
    // The limits above allow 11000 + 6000 = 17000 ms together, more than the hang that is left.
    // This check makes sure the client was still hung while the drop was timed, since a client
    // that had recovered would make the close look quick.
    EXPECT_LT(GetTickCount() - t0, 15000u) << "the client's hang ended before the checks";
}

TEST_F(ServingTest, ANamedClientThatIsNoWindowOrOfThePlayersProcessIsIgnored) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(Connect());
    // No window; the server's own; another window of the player's process.
    Plugin other;
    // Create without Attach is enough, because the object makes its window on construction.
    // Attaching would also broadcast a hello, which would break the check for an empty record
    // below.
    ASSERT_EQ(S_OK, other.Create());
    const LPARAM named[] = {0x0BADF00D, reinterpret_cast<LPARAM>(server), reinterpret_cast<LPARAM>(ServerWindows()[1])};
    for (LPARAM w : named) {
        EXPECT_EQ(1, SendToServer(server, kv::ISC_CONNECT, static_cast<int32_t>(w)));
        // ISC_DROP with a window connects it just as ISC_CONNECT does, so the same windows must be
        // refused on this way in too.
        EXPECT_EQ(1, SendToServer(server, kv::ISC_DROP, static_cast<int32_t>(w)));
    }
    EXPECT_EQ(Lines{}, Take());  // the client stays, undisturbed
    Request(kv::ISD_TITLE);
    EXPECT_EQ(WithStatus(MediaTexts(), DefaultStatus()), Take());
}

// The return value only says that the message was taken: unknown commands such as 99, unknown
// request codes and requests without a client all give 1.
TEST_F(ServingTest, EveryCommandAndCodeIsAnsweredOne) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const int32_t commands[][2] = {{kv::ISC_HELLO, 0},
                                   {kv::ISC_ACCEPT, 0},
                                   {0, 0},
                                   {99, 0},
                                   {kv::ISC_REQUEST, 0x500},
                                   {kv::ISC_REQUEST, 0xB00},
                                   {kv::ISC_REQUEST, 7},
                                   {kv::ISC_DISCONNECT, 0}};
    for (const auto& c : commands)
        EXPECT_EQ(1, SendToServer(server, c[0], c[1])) << c[0] << " " << c[1];
    // WM_COPYDATA is not the registered protocol message, so it falls through to the default
    // handling and gives 0 instead of 1.
    EXPECT_EQ(0, SendMessageA(server, WM_COPYDATA, 0, 0));
}

TEST_F(ServingTest, RequestsAnswerWithTheFourTextsAndTheStatus) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(Connect());
    // A request for one text brings all four and the status, whichever of them was asked for. The
    // visualisation codes and the unknown 0xC00 bring nothing.
    const struct {
        uint32_t code;
        Lines expected;
    } cases[] = {
        {kv::ISD_STATUS, WithStatus(MediaTexts(), DefaultStatus(), 2)},
        {kv::ISD_TITLE, WithStatus(MediaTexts(), DefaultStatus())},
        {kv::ISD_TITLE_UPDATE, WithStatus(MediaTexts(), DefaultStatus())},
        {kv::ISD_ARTIST, WithStatus(MediaTexts(), DefaultStatus())},
        {kv::ISD_ALBUM, WithStatus(MediaTexts(), DefaultStatus())},
        {kv::ISD_FILEURL, WithStatus(MediaTexts(), DefaultStatus())},
        {kv::ISD_VIS_IDLE, {}},
        {kv::ISD_SPECTRUM, {}},
        {kv::ISD_BEAT, {}},
        {kv::ISD_VIS_OFF, {}},
        {kv::ISD_ANALYSER, {}},
        {0xC00, {}},
    };
    for (const auto& c : cases) {
        Request(c.code);
        EXPECT_EQ(c.expected, Take()) << Hex(c.code);
    }
    EXPECT_EQ(0, first.script->liveObjects);  // every interface read was released

    // Without media: the status alone, twice for ISD_STATUS.
    first.script->hasMedia = false;
    // Only the fields read from the media item drop to 0: {60, 0, 0, 5, 0, 245, 0, 1, 44, 320, 2}
    // becomes {60, 0, 0, 5, 0, 0, 0, 1, 44, 0, 2}.
    std::vector<int32_t> noMedia = DefaultStatus();
    noMedia[5] = 0;  // track length
    noMedia[9] = 0;  // bit rate
    Request(kv::ISD_STATUS);
    EXPECT_EQ(WithStatus({}, noMedia, 2), Take());
    Request(kv::ISD_TITLE);
    EXPECT_EQ(WithStatus({}, noMedia), Take());
}

TEST_F(ServingTest, EmptyTextsGoOutAsOneNulMissingOnesNotAtAllLongOnesWhole) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(Connect());
    first.script->itemInfo[L"Artist"] = std::wstring();
    // A default Text is a missing string, unlike the empty std::wstring above. The album is then
    // left out, whereas the artist still goes out as a lone NUL; the URL is left out because its
    // read fails.
    first.script->itemInfo[L"Album"] = kvtest::player::Text();
    first.script->results["get_sourceURL"] = E_FAIL;
    first.script->title = std::wstring(L"Caf\u00e9 \u00bd");  // in the thread's code page (1252 here)
    Request(kv::ISD_ARTIST);
    EXPECT_EQ(WithStatus({Text(kv::ISD_TITLE, "Caf\xe9 \xbd"), Text(kv::ISD_ARTIST, "")}, DefaultStatus()), Take());

    // A title of 60000 characters arrives whole, with its NUL.
    first.script->title = std::wstring(60000, L'x');
    Request(kv::ISD_TITLE);
    DrainThread();
    // Looks at the raw record, since the byte count matters here: 60000 single-byte characters
    // plus the NUL make 60001. The title is the first text sent, hence rec[0].
    std::vector<ClientRec> rec = client.Record();
    ASSERT_FALSE(rec.empty());
    EXPECT_EQ(static_cast<uint32_t>(kv::ISD_TITLE), rec[0].dwData);
    EXPECT_EQ(60001u, rec[0].cbData);
    EXPECT_EQ(std::string(60000, 'x') + '\0', rec[0].bytes);
}

TEST_F(ServingTest, NothingIsAnsweredBeforeSetCoreOrAfterSetCoreNull) {
    // Uses Create instead of Start so that the window exists while there is no core yet; a client
    // can already connect in that state.
    ASSERT_EQ(S_OK, first.Create());
    std::vector<HWND> windows = ServerWindows();
    ASSERT_EQ(1u, windows.size());
    server = windows[0];
    ASSERT_NO_FATAL_FAILURE(Connect());
    Request(kv::ISD_STATUS);
    EXPECT_EQ(Lines{}, Take());
    ASSERT_EQ(S_OK, first.Attach());
    // The client that connected early keeps its connection, and sees the hello that SetCore
    // broadcasts once the subscription stands.
    EXPECT_EQ(Lines{Hello(server)}, TakeAfter(1, 5000));
    // A null core detaches and returns before the broadcast, so the empty record below also shows
    // that no second hello was sent.
    ASSERT_EQ(S_OK, first.ui->SetCore(nullptr));
    Request(kv::ISD_STATUS);
    EXPECT_EQ(Lines{}, Take());
}

// Status fields: volume, shuffle, repeat, list length, list position, track
// length, position, play state, sample rate, bit rate, channels.
TEST_F(ServingTest, StatusRecordFromThePlayersValues) {
    // Each case changes the script through a captureless lambda, which converts to the plain
    // function pointer, and names itself in what for the failure messages.
    struct Case {
        const char* what;
        void (*script)(Script&);
        std::vector<int32_t> expected;
    };
    const Case cases[] = {
        {"defaults", [](Script&) {}, DefaultStatus()},
        {"muted", [](Script& s) { s.mute = true; }, {0, 0, 0, 5, 0, 245, 0, 1, 44, 320, 2}},
        {"modes",
         [](Script& s) {
             s.modes[L"shuffle"] = true;
             s.modes[L"autoRewind"] = true;
         },
         {60, 1, 1, 5, 0, 245, 0, 1, 44, 320, 2}},
        {"loop wins",
         [](Script& s) {
             // With both modes on, repeat is 2 for loop, not the 1 that autoRewind gives alone in
             // the case before.
             s.modes[L"autoRewind"] = true;
             s.modes[L"loop"] = true;
         },
         {60, 0, 2, 5, 0, 245, 0, 1, 44, 320, 2}},
        {"seconds truncated",
         [](Script& s) {
             s.duration = 245.9;
             s.position = 12.99;
         },
         {60, 0, 0, 5, 0, 245, 12, 1, 44, 320, 2}},
        {"NaN and infinity",
         [](Script& s) {
             // Neither value has an integer equivalent, and converting such a double directly is
             // undefined in C++, so both must come out as 0. The same holds for 1e300 below.
             s.duration = std::numeric_limits<double>::infinity();
             s.position = std::nan("");
         },
         {60, 0, 0, 5, 0, 0, 0, 1, 44, 320, 2}},
        {"beyond 64 bits", [](Script& s) { s.duration = 1e300; }, {60, 0, 0, 5, 0, 0, 0, 1, 44, 320, 2}},
        {"waiting", [](Script& s) { s.playState = 7; }, {60, 0, 0, 5, 0, 245, 0, 3, 44, 320, 2}},
        {"ready", [](Script& s) { s.playState = 10; }, {60, 0, 0, 5, 0, 245, 0, 0, 44, 320, 2}},
        {"unknown state", [](Script& s) { s.playState = 12; }, {60, 0, 0, 5, 0, 245, 0, 12, 44, 320, 2}},
        {"state on S_FALSE",
         [](Script& s) {
             // S_FALSE is a success code, so the value 2 still counts and maps to 3. Taken as a
             // failure it would give 0, as the next case shows.
             s.playState = 2;
             s.results["get_playState"] = S_FALSE;
         },
         {60, 0, 0, 5, 0, 245, 0, 3, 44, 320, 2}},
        {"state unreadable",
         [](Script& s) { s.results["get_playState"] = E_FAIL; },
         {60, 0, 0, 5, 0, 245, 0, 0, 44, 320, 2}},
        {"bit rate 96 and letters",
         [](Script& s) { s.itemInfo[L"Bitrate"] = std::wstring(L" 96kbit"); },
         {60, 0, 0, 5, 0, 245, 0, 1, 44, 96, 2}},
        {"bit rate in the player's unit",
         [](Script& s) { s.itemInfo[L"Bitrate"] = std::wstring(L"128000"); },
         {60, 0, 0, 5, 0, 245, 0, 1, 44, 128000, 2}},
        {"bit rate empty",
         [](Script& s) { s.itemInfo[L"Bitrate"] = std::wstring(); },
         {60, 0, 0, 5, 0, 245, 0, 1, 44, 0, 2}},
        {"bit rate a word",
         [](Script& s) { s.itemInfo[L"Bitrate"] = std::wstring(L"high"); },
         {60, 0, 0, 5, 0, 245, 0, 1, 44, 0, 2}},
        {"bit rate missing", [](Script& s) { s.itemInfo.erase(L"Bitrate"); }, {60, 0, 0, 5, 0, 245, 0, 1, 44, 0, 2}},
        {"failing reads",
         [](Script& s) {
             // Shuffle is switched on while its read fails, so the expected 0 proves that the
             // result code decides and not the value behind it.
             s.modes[L"shuffle"] = true;
             s.results["getMode(shuffle)"] = E_FAIL;
             s.results["get_count"] = E_FAIL;
             s.results["get_duration"] = E_FAIL;
             s.results["get_volume"] = E_FAIL;
         },
         {0, 0, 0, 0, 0, 0, 0, 1, 44, 320, 2}},
        {"no settings, playlist, controls or media",
         [](Script& s) {
             // The play state, sample rate and channels keep their values, as they depend on none
             // of the objects withheld here.
             s.results["get_settings"] = E_FAIL;
             s.nulls.insert("get_currentPlaylist");
             s.results["get_controls"] = E_NOINTERFACE;
             s.hasMedia = false;
         },
         {0, 0, 0, 0, 0, 0, 0, 1, 44, 0, 2}},
    };
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(Connect());
    for (const Case& c : cases) {
        // Undoes the previous case, so that a failing read or a missing item does not leak into
        // the next one.
        ResetValues(*first.script);
        c.script(*first.script);
        Request(kv::ISD_TITLE);
        Lines got = Take();
        // Must stop the test, because back() on an empty list is undefined. Only the last line is
        // compared, since the status follows whatever texts the case lets through.
        ASSERT_FALSE(got.empty()) << c.what;
        EXPECT_EQ(Status(c.expected), got.back()) << c.what;
        EXPECT_EQ(0, first.script->liveObjects) << c.what;
    }
}

}  // namespace
}  // namespace wmpt
