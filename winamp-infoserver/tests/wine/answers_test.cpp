// Answers to requests: the PlayerStatus record and the texts, with the exact
// requests the server sends Winamp for them; request results; the title
// filter and the title push.
#include "winamp-infoserver/tests/wine/fixture.h"

namespace wt {
namespace {

using AnswersTest = InfoServerTest;
using S = std::vector<std::string>;

wa::Entry E(const std::string& file, const std::string& title, uint32_t flags = 0, const std::string& tagTitle = "",
            const std::string& tagArtist = "", const std::string& tagAlbum = "") {
    wa::Entry e;
    e.file = file;
    e.title = title;
    e.flags = flags;
    e.tagTitle = tagTitle;
    e.tagArtist = tagArtist;
    e.tagAlbum = tagAlbum;
    return e;
}

TEST_F(AnswersTest, StatusRecordFieldByFieldThenTheTitle) {
    // A fatal assertion inside StartAll returns only from StartAll, so the macro is needed to end
    // the test too; otherwise it would go on with a null server window.
    ASSERT_NO_FATAL_FAILURE(StartAll());
    ASSERT_TRUE(winamp.SetPlaylist(
        {E("C:\\a.mp3", "A"), E("C:\\b.mp3", "B", wa::ENTRY_HAS_TITLE_TAG, "Tag Title"), E("C:\\c.mp3", "C")}));
    ASSERT_NO_FATAL_FAILURE(Connect(a));
    struct Case {
        // Only the fields a case changes. The rest keep the values of the cases before it, so the
        // rows can't be reordered or removed on their own: the second row still expects volume 50
        // and length 245 from the first.
        std::vector<std::pair<wa::StateField, int32_t>> state;
        // The record's eleven fields in order: volume, shuffle, repeat, list length, list
        // position, length, position, play state, sample rate, bit rate, channels. Volume is
        // scaled to 0..100 and cut, not rounded: 128 * 100 / 255 gives 50 and 127 gives 49. Only
        // shuffle 1 counts as on, while a repeat of 2 or -1 gives 1. Milliseconds are cut to
        // seconds, so 61500 gives 61 and 999 gives 0. A length or position of -1 becomes 0, and so
        // does play state 2.
        std::vector<int32_t> status;
    } cases[] = {
        {{{wa::ST_VOLUME, 128},
          {wa::ST_SHUFFLE, 1},
          {wa::ST_REPEAT, 2},
          {wa::ST_LIST_POS, 1},
          {wa::ST_LENGTH_SEC, 245},
          {wa::ST_POSITION_MS, 61500},
          {wa::ST_PLAY_STATE, 1},
          {wa::ST_SAMPLE_RATE, 44},
          {wa::ST_BIT_RATE, 192},
          {wa::ST_CHANNELS, 2}},
         {50, 1, 1, 3, 1, 245, 61, 1, 44, 192, 2}},
        {{{wa::ST_PLAY_STATE, 3}, {wa::ST_POSITION_MS, 1000}, {wa::ST_CHANNELS, 1}},
         {50, 1, 1, 3, 1, 245, 1, 3, 44, 192, 1}},
        {{{wa::ST_PLAY_STATE, 2}, {wa::ST_POSITION_MS, 999}}, {50, 1, 1, 3, 1, 245, 0, 0, 44, 192, 1}},
        {{{wa::ST_PLAY_STATE, 0}, {wa::ST_LENGTH_SEC, -1}, {wa::ST_POSITION_MS, -1}},
         {50, 1, 1, 3, 1, 0, 0, 0, 44, 192, 1}},
        {{{wa::ST_VOLUME, 255}, {wa::ST_SHUFFLE, 2}, {wa::ST_REPEAT, 0}}, {100, 0, 0, 3, 1, 0, 0, 0, 44, 192, 1}},
        {{{wa::ST_VOLUME, 127}, {wa::ST_REPEAT, -1}}, {49, 0, 1, 3, 1, 0, 0, 0, 44, 192, 1}},
        {{{wa::ST_VOLUME, 0}}, {0, 0, 1, 3, 1, 0, 0, 0, 44, 192, 1}},
        // Winamp's volume beyond 0..255 is clamped before it is scaled.
        {{{wa::ST_VOLUME, 300}}, {100, 0, 1, 3, 1, 0, 0, 0, 44, 192, 1}},
        {{{wa::ST_VOLUME, -5}}, {0, 0, 1, 3, 1, 0, 0, 0, 44, 192, 1}},
        {{{wa::ST_VOLUME, 100000000}}, {100, 0, 1, 3, 1, 0, 0, 0, 44, 192, 1}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE("case " + std::to_string(n++));
        ASSERT_TRUE(winamp.SetState(c.state));
        Request(kv::ISD_STATUS);
        // One status request yields two messages, the record and then the title. List position 1
        // is the second entry, whose title tag wins over its listed title "B".
        EXPECT_EQ((S{Status(c.status), Text(kv::ISD_TITLE, "Tag Title")}), Take());
    }

    // Its wParam is Winamp's window, and the requests come in field order.
    ASSERT_TRUE(winamp.SetState({{wa::ST_PLAY_STATE, 1}}));
    // Without this the log would still hold the requests of the ten cases above.
    winamp.ClearLog();
    Request(kv::ISD_STATUS);
    std::vector<ClientRec> rec;
    // The title is the last thing the server sends, so once two messages are there Winamp has been
    // asked everything and the log is complete.
    ASSERT_TRUE(a.WaitCount(2, 5000, &rec));
    EXPECT_EQ(static_cast<int32_t>(H(winamp.Main())), rec[0].wParam);
    EXPECT_EQ((S{"122/-666", "250/0", "251/0", "124/0", "125/0", "105/1", "105/0", "104/0", "126/0", "126/1", "126/2",
                 "125/0", "124/0", "211/1", "290:TITLE/255"}),
              PluginRequests(winamp.Log()));
    // Not playing: the play state is asked twice.
    ASSERT_TRUE(winamp.SetState({{wa::ST_PLAY_STATE, 0}}));
    winamp.ClearLog();
    Request(kv::ISD_STATUS);
    // The result isn't needed; the ping inside Take makes sure the posted request was handled
    // before the log is read.
    Take();
    S req = PluginRequests(winamp.Log());
    ASSERT_GE(req.size(), 9u);
    EXPECT_EQ((S{"104/0", "104/0", "126/0"}), S(req.begin() + 7, req.begin() + 10));
}

TEST_F(AnswersTest, TextAnswersWithTheirFallBacks) {
    ASSERT_NO_FATAL_FAILURE(StartAll());
    ASSERT_NO_FATAL_FAILURE(Connect(a));
    // One text exactly at the limit of 255 characters and one beyond it; the longer one must
    // arrive as its first 255 characters.
    const std::string t255(255, 'T'), t300(300, 'L');
    struct Case {
        const char* name;
        std::vector<wa::Entry> list;
        int32_t pos;
        int32_t tagMode;
        uint32_t request;
        S expected;
    } cases[] = {
        {"artist missing", {E("C:\\a.mp3", "A")}, 0, wa::TAG_NORMAL, kv::ISD_ARTIST, {Text(kv::ISD_ARTIST, "")}},
        {"artist",
         {E("C:\\a.mp3", "A", wa::ENTRY_HAS_ARTIST_TAG, "", "Art")},
         0,
         wa::TAG_NORMAL,
         kv::ISD_ARTIST,
         {Text(kv::ISD_ARTIST, "Art")}},
        {"album",
         {E("C:\\a.mp3", "A", wa::ENTRY_HAS_ALBUM_TAG, "", "", "Alb")},
         0,
         wa::TAG_NORMAL,
         kv::ISD_ALBUM,
         {Text(kv::ISD_ALBUM, "Alb")}},
        {"album of a stream",
         {E("HTTP://Radio.example/x", "R")},
         0,
         wa::TAG_NORMAL,
         kv::ISD_ALBUM,
         {Text(kv::ISD_ALBUM, "HTTP://Radio.example/x")}},
        {"album of a stream, mixed case",
         {E("hTtPs://x", "R")},
         0,
         wa::TAG_NORMAL,
         kv::ISD_ALBUM,
         {Text(kv::ISD_ALBUM, "hTtPs://x")}},
        {"album of a file", {E("C:\\http.mp3", "A")}, 0, wa::TAG_NORMAL, kv::ISD_ALBUM, {Text(kv::ISD_ALBUM, "")}},
        {"album, blank before http",
         {E(" http://x", "A")},
         0,
         wa::TAG_NORMAL,
         kv::ISD_ALBUM,
         {Text(kv::ISD_ALBUM, "")}},
        {"file",
         {E("C:\\a.mp3", "A"), E("C:\\b.mp3", "B")},
         1,
         wa::TAG_NORMAL,
         kv::ISD_FILEURL,
         {Text(kv::ISD_FILEURL, "C:\\b.mp3")}},
        {"file answered 0",
         {E("C:\\a.mp3", "A", wa::ENTRY_FILE_NULL)},
         0,
         wa::TAG_NORMAL,
         kv::ISD_FILEURL,
         {Text(kv::ISD_FILEURL, "")}},
        {"title tag",
         {E("C:\\a.mp3", "A", wa::ENTRY_HAS_TITLE_TAG, "Tagged")},
         0,
         wa::TAG_NORMAL,
         kv::ISD_TITLE,
         {Text(kv::ISD_TITLE, "Tagged")}},
        {"title tag empty",
         {E("C:\\a.mp3", "Listed", wa::ENTRY_HAS_TITLE_TAG, "")},
         0,
         wa::TAG_NORMAL,
         kv::ISD_TITLE,
         {Text(kv::ISD_TITLE, "Listed")}},
        {"title without tag",
         {E("C:\\a.mp3", "Listed")},
         0,
         wa::TAG_NORMAL,
         kv::ISD_TITLE,
         {Text(kv::ISD_TITLE, "Listed")}},
        {"title update answered as title",
         {E("C:\\a.mp3", "Listed")},
         0,
         wa::TAG_NORMAL,
         kv::ISD_TITLE_UPDATE,
         {Text(kv::ISD_TITLE, "Listed")}},
        {"title of an entry without file",
         {E("", "No file", wa::ENTRY_HAS_TITLE_TAG, "never asked")},
         0,
         wa::TAG_NORMAL,
         kv::ISD_TITLE,
         {Text(kv::ISD_TITLE, "No file")}},
        {"album of an entry without file",
         {E("", "No file", wa::ENTRY_HAS_ALBUM_TAG, "", "", "x")},
         0,
         wa::TAG_NORMAL,
         kv::ISD_ALBUM,
         {Text(kv::ISD_ALBUM, "")}},
        {"empty title is not sent", {E("C:\\a.mp3", "", wa::ENTRY_TITLE_NULL)}, 0, wa::TAG_NORMAL, kv::ISD_TITLE, {}},
        {"position beyond the list", {E("C:\\a.mp3", "A"), E("C:\\b.mp3", "B")}, 2, wa::TAG_NORMAL, kv::ISD_TITLE, {}},
        {"empty list: title", {}, 0, wa::TAG_NORMAL, kv::ISD_TITLE, {}},
        {"empty list: album", {}, 0, wa::TAG_NORMAL, kv::ISD_ALBUM, {Text(kv::ISD_ALBUM, "")}},
        {"255 characters whole",
         {E("C:\\a.mp3", "A", wa::ENTRY_HAS_TITLE_TAG, t255)},
         0,
         wa::TAG_NORMAL,
         kv::ISD_TITLE,
         {Text(kv::ISD_TITLE, t255)}},
        {"longer tag cut at 255",
         {E("C:\\a.mp3", "A", wa::ENTRY_HAS_ARTIST_TAG, "", t300)},
         0,
         wa::TAG_NORMAL,
         kv::ISD_ARTIST,
         {Text(kv::ISD_ARTIST, t300.substr(0, 255))}},
        // Winamp writes no NUL: the zero-filled buffer ends the text.
        {"unterminated short tag",
         {E("C:\\a.mp3", "A", wa::ENTRY_HAS_ARTIST_TAG, "", "abc")},
         0,
         wa::TAG_UNTERMINATED,
         kv::ISD_ARTIST,
         {Text(kv::ISD_ARTIST, "abc")}},
        {"unterminated long tag",
         {E("C:\\a.mp3", "A", wa::ENTRY_HAS_ALBUM_TAG, "", "", t300)},
         0,
         wa::TAG_UNTERMINATED,
         kv::ISD_ALBUM,
         {Text(kv::ISD_ALBUM, t300.substr(0, 255))}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(winamp.SetPlaylist(c.list));
        // Both fields are set for each case because state persists: a tag mode left over from an
        // earlier case would change how the next tags are written.
        ASSERT_TRUE(winamp.SetState({{wa::ST_LIST_POS, c.pos}, {wa::ST_TAG_MODE, c.tagMode}}));
        Request(c.request);
        // The ping in Take gives an empty expectation its meaning: the request was handled and
        // nothing was sent, rather than not sent yet.
        EXPECT_EQ(c.expected, Take());
    }
}

// A title lookup has two rounds, the tag and then the listed title, and each asks 125 and 124
// anew. An entry without a file skips 290, and a position beyond the list skips 211 and 212 as
// well, which leaves 125, 124 twice. The album's second round ends in 211 instead, for the file
// name that may stand in for the album. Artist and file have no second round.
TEST_F(AnswersTest, RequestSequencesOfTheTextQueries) {
    ASSERT_NO_FATAL_FAILURE(StartAll());
    ASSERT_NO_FATAL_FAILURE(Connect(a));
    struct Case {
        const char* name;
        std::vector<wa::Entry> list;
        uint32_t request;
        S requests;
    } cases[] = {
        {"title without tag",
         {E("C:\\x.mp3", "X"), E("C:\\a.mp3", "A")},
         kv::ISD_TITLE,
         {"125/0", "124/0", "211/1", "290:TITLE/255", "125/0", "124/0", "212/1"}},
        {"title of an entry without file",
         {E("C:\\x.mp3", "X"), E("", "A")},
         kv::ISD_TITLE,
         {"125/0", "124/0", "211/1", "125/0", "124/0", "212/1"}},
        {"album without tag",
         {E("C:\\x.mp3", "X"), E("C:\\a.mp3", "A")},
         kv::ISD_ALBUM,
         {"125/0", "124/0", "211/1", "290:ALBUM/255", "125/0", "124/0", "211/1"}},
        {"artist",
         {E("C:\\x.mp3", "X"), E("C:\\a.mp3", "A")},
         kv::ISD_ARTIST,
         {"125/0", "124/0", "211/1", "290:ARTIST/255"}},
        {"file", {E("C:\\x.mp3", "X"), E("C:\\a.mp3", "A")}, kv::ISD_FILEURL, {"125/0", "124/0", "211/1"}},
        {"position beyond the list", {E("C:\\x.mp3", "X")}, kv::ISD_TITLE, {"125/0", "124/0", "125/0", "124/0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(winamp.SetPlaylist(c.list));
        // Position 1 rather than 0, so that the index in 211/1 and 212/1 shows that the list
        // position was used.
        ASSERT_TRUE(winamp.SetState({{wa::ST_LIST_POS, 1}}));
        winamp.ClearLog();
        Request(c.request);
        Take();
        std::vector<wa::LogEntry> log = winamp.Log();
        EXPECT_EQ(c.requests, PluginRequests(log));
        // PluginRequests keeps only the tag name and buffer size of a 290 request, so the file it
        // names is checked here through the log flag.
        for (const wa::LogEntry& e : log) {
            if (e.lParam == 290 && e.msg == WM_USER) {
                EXPECT_TRUE(e.flags & wa::LOG_FILE_MATCH) << "290 names another file";
            }
        }
    }
}

TEST_F(AnswersTest, ResultsOfCommandsAndRequests) {
    ASSERT_NO_FATAL_FAILURE(StartAll());
    // Without a client Winamp is asked all the same; nothing is sent.
    winamp.ClearLog();
    Request(kv::ISD_STATUS);
    EXPECT_EQ(S{}, Settled());
    // The sum is 12 + 7. The status record takes 12 requests, as the play state is asked twice
    // when not playing; the title without a tag takes 7, from the first 125 to 212.
    EXPECT_EQ(19u, PluginRequests(winamp.Log()).size());  // as with a client (see above)

    ASSERT_NO_FATAL_FAILURE(Connect(a));
    // The order matters for the record checked at the end. The disconnect names a window that
    // isn't the client and so drops nobody, though it is answered 1; the connect after it names
    // the client that is already connected, which is dropped and accepted again.
    struct Case {
        int32_t command;
        int32_t lParam;
        LRESULT result;
    } cases[] = {
        {kv::ISC_REQUEST, kv::ISD_STATUS, 1},
        {kv::ISC_REQUEST, kv::ISD_TITLE, 1},
        {kv::ISC_REQUEST, kv::ISD_TITLE_UPDATE, 1},
        {kv::ISC_REQUEST, kv::ISD_ARTIST, 1},
        {kv::ISC_REQUEST, kv::ISD_ALBUM, 1},
        {kv::ISC_REQUEST, kv::ISD_FILEURL, 1},
        {kv::ISC_REQUEST, kv::ISD_SPECTRUM, 0},
        {kv::ISC_REQUEST, kv::ISD_BEAT, 0},
        {kv::ISC_REQUEST, kv::ISD_ANALYSER, 0},
        {kv::ISC_REQUEST, kv::ISD_VIS_IDLE, 0},
        {kv::ISC_REQUEST, kv::ISD_VIS_OFF, 0},
        {kv::ISC_REQUEST, 0xC00, 0},
        {kv::ISC_REQUEST, 0x101, 0},
        {kv::ISC_HELLO, 0, 0},
        {kv::ISC_ACCEPT, 0, 0},
        {99, 0, 0},
        {kv::ISC_DISCONNECT, 0x1234, 1},
        {kv::ISC_CONNECT, static_cast<int32_t>(H(a.Wnd())), 1},
    };
    // These are sent, not posted, because only a send brings back the server's result.
    // SendToServer starts from 0xDEAD, so a timeout can't pass for 0 or 1.
    for (const Case& c : cases)
        EXPECT_EQ(c.result, SendToServer(c.command, c.lParam)) << "command " << c.command << " " << Hex(c.lParam);
    const char text[] = "x";
    COPYDATASTRUCT cds = {kv::ISD_TITLE, sizeof text, const_cast<char*>(text)};
    // A start value that differs from the expected 0, so that a send that fails or times out fails
    // the check.
    DWORD_PTR r = 0xDEAD;
    SendMessageTimeoutA(server, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds), SMTO_NORMAL, 5000, &r);
    EXPECT_EQ(0u, r);
    // The texts went to the client; the unknown codes and commands sent
    // nothing (spectrum blocks sent while that mode was on are left out).
    EXPECT_TRUE(winamp.Ping());
    S got = Filter(a.Record(), [](const ClientRec& r) { return !IsBlock(r, kv::ISD_SPECTRUM); });
    const std::string title = Text(kv::ISD_TITLE, "Artist - Track");
    // The title comes three times: behind the status record, for ISD_TITLE, and for
    // ISD_TITLE_UPDATE, which is answered under the code ISD_TITLE.
    EXPECT_EQ((S{Status({78, 0, 0, 1, 0, 0, 0, 0, 44, 128, 2}), title, title, title, Text(kv::ISD_ARTIST, ""),
                 Text(kv::ISD_ALBUM, ""), Text(kv::ISD_FILEURL, "C:\\Music\\Track.mp3"), Drop(), Accept(server)}),
              got);
}

// What the table pins down: "http" in any case drops a title only at its start, while the
// bracketed marks are case-sensitive. "[Buffer:" needs the blank after it. "[ICY " drops a title
// unless a 4 follows, so "[ICY 4" is kept and "[ICY " is not; but the 4 doesn't save a title that
// also holds "[Buffer: ".
TEST_F(AnswersTest, StreamTitlesAreFiltered) {
    ASSERT_NO_FATAL_FAILURE(StartAll());
    ASSERT_NO_FATAL_FAILURE(Connect(a));
    struct Case {
        const char* title;
        bool kept;
    } cases[] = {
        {"Song [Connecting]", false},
        {"[ICY 200] Radio", false},
        {"Radio [ICY 404]", true},
        {"[Buffer: 45%] Radio", false},
        {"HTTP://stream.example", false},
        {"Http", false},
        {"httpd song", false},
        {"A http://x", true},
        {"[connecting] x", true},
        {"x [icy 200]", true},
        {"[Buffer:45%]", true},
        {"[ICY 404] [Buffer: 10%]", false},
        {"[ICY 4", true},
        {"[ICY ", false},
        {"Plain", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // The file is a plain local path and has no title tag, so the listed title alone decides
        // the outcome.
        ASSERT_TRUE(winamp.SetPlaylist({E("C:\\a.mp3", c.title)}));
        Request(kv::ISD_TITLE);
        EXPECT_EQ(c.kept ? S{Text(kv::ISD_TITLE, c.title)} : S{}, Take());
    }
}

TEST_F(AnswersTest, TitleChangesArePushedOnceWithAlbumAndArtist) {
    ASSERT_NO_FATAL_FAILURE(StartAll());
    ASSERT_NO_FATAL_FAILURE(Connect(a));
    // The list is replaced before the notice goes out, because the server reads the title from
    // Winamp when it is told of a change.
    auto change = [&](const std::string& title) {
        EXPECT_TRUE(winamp.SetPlaylist({E("C:\\a.mp3", title, wa::ENTRY_HAS_ARTIST_TAG, "", "Art")}));
        winamp.SendToMain(WM_USER, 0, 603);
    };
    change("First");
    // A push carries the code ISD_TITLE_UPDATE, unlike the answer to a request. The album is empty
    // because the entry has no album tag and its file isn't a stream.
    EXPECT_EQ((S{Text(kv::ISD_TITLE_UPDATE, "First"), Text(kv::ISD_ALBUM, ""), Text(kv::ISD_ARTIST, "Art")}), Take());
    change("First");
    EXPECT_EQ(S{}, Take());
    change("Second");
    EXPECT_EQ((S{Text(kv::ISD_TITLE_UPDATE, "Second"), Text(kv::ISD_ALBUM, ""), Text(kv::ISD_ARTIST, "Art")}), Take());
    // A filtered title is not pushed and does not replace the last one.
    change("[Connecting] Radio");
    EXPECT_EQ(S{}, Take());
    // Had the filtered title been stored as the last one, "Second" would now count as new and be
    // pushed again.
    change("Second");
    EXPECT_EQ(S{}, Take());
    // Other 603 notices are no title change.
    ASSERT_TRUE(winamp.SetPlaylist({E("C:\\a.mp3", "Third")}));
    // The list already holds "Third", which was never pushed, so a notice wrongly taken for a
    // title change would show up as a text.
    for (int other : {1, 2, 3, 4, 5})
        winamp.SendToMain(WM_USER, other, 603);
    // Only WM_COPYDATA records count here, as titles, albums and artists travel that way; other
    // kinds of message are left out of the check.
    EXPECT_EQ(S{}, Filter(a.Record(), [](const ClientRec& r) { return r.kind == cl::K_COPYDATA; }));
    a.Clear();

    // A change while no client is connected is remembered, not pushed later.
    EXPECT_EQ(1, a.Disconnect(server));
    // Removes the ISC_DROP that the client's own disconnect brought.
    a.Clear();
    change("Fourth");
    ASSERT_NO_FATAL_FAILURE(Connect(a));
    // The same title as during the gap, so silence shows that the server stored it with no client
    // connected.
    change("Fourth");
    EXPECT_EQ(S{}, Take());
    // A new title must get through again, which shows that the silence before came from the
    // remembered title and not from a push that stopped working after the reconnect.
    change("Fifth");
    EXPECT_EQ((S{Text(kv::ISD_TITLE_UPDATE, "Fifth"), Text(kv::ISD_ALBUM, ""), Text(kv::ISD_ARTIST, "Art")}), Take());
}

}  // namespace
}  // namespace wt
