// kvWinamp in this process, as the host loads it, against the scripted info
// server in another process: the connection, every record and notice, and
// what each leaves in the items.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "protocol/infoserver.h"
#include "provider-winamp/resource.h"
#include "provider-winamp/tests/wine/served_provider.h"

namespace {

using kvscript::Logged;
using kvwtest::WhichPicture;

// Takes one provider window through its exchange with the scripted server and checks both ends:
// the items the host reads, and the server's log of what the client sent. Connect is the usual
// start; it checks, attaches, compares the seven opening entries and clears the log, so that the
// log afterwards holds what the test itself caused. Posted messages pass a fence before an item is
// read, while records are read back straight after the call. Where no request may follow, a short
// pump gives a stray one time to arrive. The later tests add a second server process and
// misbehaving peers.
constexpr char NOT_RUNNING_EN[] = "Winamp is not running";
constexpr char NOT_RUNNING_DE[] = "Winamp ist nicht gestartet";

// The provider words its status in the user's UI language, so the expected text is chosen the same
// way; a language other than German gets English.
std::string NotRunningText() {
    return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_GERMAN ? NOT_RUNNING_DE : NOT_RUNNING_EN;
}

// The log holds 32-bit values. Window handles have no more than 32 significant bits even in a
// 64-bit process, so the cast loses nothing.
uint32_t H(HWND w) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(w)); }

// The vectors are compared entry by entry, so the order of the requests is part of what is tested.
// Tests of a refresh drop the first entry and keep the six requests. A logged entry also carries
// the tick at which it came, which these expectations leave at 0.
std::vector<Logged> ConnectSequence(HWND client) {
    return {{kv::ISC_CONNECT, H(client), 0},     {kv::ISC_REQUEST, kv::ISD_STATUS, 0},
            {kv::ISC_REQUEST, kv::ISD_TITLE, 0}, {kv::ISC_REQUEST, kv::ISD_TITLE_UPDATE, 0},
            {kv::ISC_REQUEST, kv::ISD_ALBUM, 0}, {kv::ISC_REQUEST, kv::ISD_ARTIST, 0},
            {kv::ISC_REQUEST, kv::ISD_BEAT, 0}};
}

std::string Describe(const std::vector<Logged>& log) {
    std::string s;
    for (const Logged& e : log) {
        // The longest entry, "(-2147483648, 0xFFFFFFFF) ", takes 26 characters, so it fits with
        // its NUL.
        char b[48];
        snprintf(b, sizeof b, "(%d, 0x%X) ", static_cast<int>(e.Command), e.LParam);
        s += b;
    }
    return s;
}

// client_ is null until Connect has run, and keeps the old handle after a detach. An ASSERT that
// fails inside a helper ends that helper and marks the test as failed, but the test body goes on.
class ClientTest : public kvwtest::ServedProviderTest {
protected:
    // Check, attach, and compare the connect and the six requests.
    void Connect() {
        // The check comes before the attach because it loads the pictures and sets the starting
        // values, such as -2 for the length and 44 for kHz, that later tests compare with.
        host_.Check();
        ASSERT_EQ(0, host_.Attach());
        // Waiting for the whole sequence also makes sure that the server knows its client window
        // before that is read.
        ASSERT_TRUE(WaitForLog(7)) << Describe(Server().Log());
        client_ = Server().Client();
        ASSERT_NE(nullptr, client_);
        ASSERT_EQ(ConnectSequence(client_), Server().Log()) << Describe(Server().Log());
        ASSERT_TRUE(Server().ClearLog());
    }
    // A record travels by WM_COPYDATA, which is sent and not posted, so the items can be read as
    // soon as this returns.
    void Status(const kv::PlayerStatus& s) { ASSERT_TRUE(Server().Record(kv::ISD_STATUS, &s, sizeof s)); }
    // A post only queues the message, so the fence is needed before the caller looks at its
    // effect.
    void Post(uint32_t message, uint32_t wParam, uint32_t lParam) {
        ASSERT_TRUE(Server().Post(message, wParam, lParam));
        ASSERT_TRUE(fence_.Pass());
    }

    HWND client_ = nullptr;
};

TEST_F(ClientTest, ConnectsByBroadcastAndRequestsAllInOrder) {
    // Before any check or data: numbers 0 and no pictures.
    for (const char* name : {"Length (sec.)", "kBit", "kHz", "Time (sec.)"})
        EXPECT_EQ(0, host_.Int(name)) << name;
    for (const char* name : {"State", "Repeat", "Beat visualization", "Shuffle", "Channels"})
        EXPECT_EQ(nullptr, host_.Bitmap(name)) << name;
    Connect();
    // FindWindowA searches top-level windows. A message-only window would not be found here, nor
    // would it receive broadcasts.
    EXPECT_EQ(client_, FindWindowA("TWinampProvider", nullptr));
    EXPECT_FALSE(IsWindowVisible(client_));
    EXPECT_EQ(nullptr, GetParent(client_));
    // A refresh asks for everything again; other update codes do nothing.
    EXPECT_EQ(1, host_.Call(kv::PPC_UPDATE, 0x101));
    // The low byte selects the action: 0x101 above counts as 1, the refresh. 0xFF and 5 get the
    // same answer of 1 but send nothing.
    EXPECT_EQ(1, host_.Call(kv::PPC_UPDATE, 0xFF));
    EXPECT_EQ(1, host_.Call(kv::PPC_UPDATE, 5));
    ASSERT_TRUE(WaitForLog(6));
    // WaitForLog is content with six or more entries; the extra time lets a seventh show up before
    // the exact comparison.
    kvtest::PumpFor(100);
    std::vector<Logged> again = ConnectSequence(client_);
    // A refresh uses the existing connection, so the connect entry must be missing.
    again.erase(again.begin());
    EXPECT_EQ(again, Server().Log()) << Describe(Server().Log());
}

TEST_F(ClientTest, StatusRecordsSetTheTrackValues) {
    Connect();
    // The rows run in order and build on one another. In the second, sample rate and bit rate are
    // 0, which keeps the 48 and 320 of the first; in the third, a sample rate of -1 is taken over
    // as it is.
    struct Case {
        kv::PlayerStatus s;
        // A length above 0 is in seconds. A track length of 0 gives -2 while stopped and -3 while
        // playing; -1 stays -1, and -9 gives -3. The percentage is 60 of 240 = 25 in the first row
        // and 0 for the lengths below 0.
        int32_t length, time, khz, kbit, percent;
        const char* lengthText;
        // These are resource ids, with 0 for no known picture, as with 3 channels. A repeat value
        // of 5 shows as off. A shuffle value of 2 shows as on in a record, whereas the shuffle
        // notice treats 2 as off.
        int state, repeat, shuffle, channels;
    } cases[] = {
        // Volume, Shuffle, Repeat, ListLength, ListPosition, TrackLength, Position, PlayState, SampleRate, BitRate,
        // Channels
        {{75, 1, 1, 10, 3, 240, 60, 1, 48, 320, 2},
         240,
         60,
         48,
         320,
         25,
         "00:04:00",
         IDB_PLAY,
         IDB_REPEAT,
         IDB_SHUFFLE,
         IDB_STEREO},
        {{75, 0, 2, 10, 3, 3600, 0, 3, 0, 0, 1},
         3600,
         0,
         48,
         320,
         0,
         "01:00:00",
         IDB_PAUSE,
         IDB_REPEAT_LOOP,
         IDB_SHUFFLE_OFF,
         IDB_MONO},
        {{0, 2, 0, 0, 0, 0, 5, 0, -1, 128, 3}, -2, 5, -1, 128, 0, "        ", IDB_STOP, IDB_REPEAT_OFF, IDB_SHUFFLE, 0},
        {{0, 0, 5, 0, 0, 0, 5, 1, 44, 96, 2},
         -3,
         5,
         44,
         96,
         0,
         "[stream]",
         IDB_PLAY,
         IDB_REPEAT_OFF,
         IDB_SHUFFLE_OFF,
         IDB_STEREO},
        {{0, 0, 1, 0, 0, -1, 5, 0, 44, 96, 2},
         -1,
         5,
         44,
         96,
         0,
         "--:--:--",
         IDB_STOP,
         IDB_REPEAT,
         IDB_SHUFFLE_OFF,
         IDB_STEREO},
        {{0, 0, 1, 0, 0, -9, 7, 3, 44, 96, 2},
         -3,
         7,
         44,
         96,
         0,
         "[stream]",
         IDB_PAUSE,
         IDB_REPEAT,
         IDB_SHUFFLE_OFF,
         IDB_STEREO},
    };
    for (const Case& c : cases) {
        Status(c.s);
        SCOPED_TRACE(c.lengthText);
        EXPECT_EQ(c.length, host_.Int("Length (sec.)"));
        EXPECT_EQ(c.time, host_.Int("Time (sec.)"));
        EXPECT_EQ(c.khz, host_.Int("kHz"));
        EXPECT_EQ(c.kbit, host_.Int("kBit"));
        EXPECT_EQ(c.percent, host_.Int("Time (%)"));
        EXPECT_EQ(c.lengthText, host_.Text("Length"));
        EXPECT_EQ(c.state, WhichPicture(host_.Bitmap("State")));
        EXPECT_EQ(c.repeat, WhichPicture(host_.Bitmap("Repeat")));
        EXPECT_EQ(c.shuffle, WhichPicture(host_.Bitmap("Shuffle")));
        EXPECT_EQ(c.channels, WhichPicture(host_.Bitmap("Channels")));
    }
    // The same picture is always the same loaded handle.
    const HBITMAP stereo = host_.Bitmap("Channels");
    Status({0, 0, 0, 0, 0, 10, 1, 1, 44, 128, 2});
    EXPECT_EQ(stereo, host_.Bitmap("Channels"));
}

TEST_F(ClientTest, ShortLongAndNullStatusRecords) {
    Connect();
    const kv::PlayerStatus s = {50, 1, 1, 1, 0, 100, 50, 1, 22, 64, 1};
    // The record is eleven 32-bit values, 44 bytes. The twelfth is filler that makes the record
    // too long, and 43 bytes make it one short.
    int32_t raw[12];
    std::memcpy(raw, &s, sizeof s);
    raw[11] = 0x7FFFFFFF;
    ASSERT_TRUE(Server().Record(kv::ISD_STATUS, raw, 43));  // short: ignored
    // -2 and 44 are what the check in Connect left, so the short record has changed nothing; a
    // partial copy would have shown 100 here.
    EXPECT_EQ(-2, host_.Int("Length (sec.)"));
    EXPECT_EQ(44, host_.Int("kHz"));
    ASSERT_TRUE(Server().NullRecord(kv::ISD_STATUS, 0));
    EXPECT_EQ(-2, host_.Int("Length (sec.)"));
    ASSERT_TRUE(Server().Record(kv::ISD_STATUS, raw, sizeof raw));  // long: the first 44 bytes
    EXPECT_EQ(100, host_.Int("Length (sec.)"));
    EXPECT_EQ(50, host_.Int("Time (%)"));
    EXPECT_EQ(22, host_.Int("kHz"));
    EXPECT_EQ(IDB_MONO, WhichPicture(host_.Bitmap("Channels")));
}

TEST_F(ClientTest, TextRecords) {
    Connect();
    // The provider keeps 255 characters. 300 go beyond that, and the text of exactly 255 shows
    // that the limit itself is not cut.
    const std::string long300(300, 'L');
    const std::string exact255(255, 'E');
    // Lengths are given in full because the NUL is part of what is sent: "First title" is 11
    // characters, so 12 bytes. The umlaut texts are split into two literals because the b of "ber"
    // is a hex digit and would be read as part of the \xFC escape.
    struct Case {
        uint32_t code;
        std::string bytes;  // sent as they are: cbData = bytes.size()
        const char* item;
        std::string expected;
    } cases[] = {
        {kv::ISD_TITLE, std::string("First title\0", 12), "Title", "First title"},
        {kv::ISD_ARTIST, std::string("The Artist\0", 11), "Artist", "The Artist"},
        {kv::ISD_ALBUM, std::string("An Album\0", 9), "Album", "An Album"},
        {kv::ISD_TITLE_UPDATE, std::string("Updated\0", 8), "Title", "Updated"},
        {kv::ISD_TITLE_UPDATE, std::string("\0", 1), "Title", "Updated"},  // empty update keeps the title
        {kv::ISD_TITLE, std::string("\0", 1), "Title", ""},
        {kv::ISD_TITLE, "Unterminated", "Title", "Unterminated"},
        {kv::ISD_ARTIST, std::string("Cut\0after NUL", 13), "Artist", "Cut"},
        {kv::ISD_ALBUM, long300 + '\0', "Album", long300.substr(0, 255)},
        {kv::ISD_TITLE, long300, "Title", long300.substr(0, 255)},  // oversized and unterminated
        {kv::ISD_ARTIST, exact255 + '\0', "Artist", exact255},
        {kv::ISD_TITLE_UPDATE,
         "\xC4rger \xFC"
         "ber \xDF",
         "Title",
         "\xC4rger \xFC"
         "ber \xDF"},
        {kv::ISD_FILEURL, std::string("C:\\x.mp3\0", 9), "Title",
         "\xC4rger \xFC"
         "ber \xDF"},
        {kv::ISD_SPECTRUM, std::string(38, '\x10'), "Album", long300.substr(0, 255)},
        {kv::ISD_ANALYSER, std::string(160, 'A'), "Artist", exact255},
    };
    // The order of the rows matters. The file address, spectrum and analyser records come last and
    // must leave the items alone, so these rows expect the texts that earlier rows put there.
    for (const Case& c : cases) {
        ASSERT_TRUE(Server().Record(c.code, c.bytes.data(), static_cast<uint32_t>(c.bytes.size())));
        EXPECT_EQ(c.expected, host_.Text(c.item)) << std::hex << c.code << " " << c.bytes.size();
    }
    ASSERT_TRUE(Server().NullRecord(kv::ISD_TITLE, 0));  // no bytes: the empty text
    EXPECT_EQ("", host_.Text("Title"));
    kvtest::PumpFor(100);
    EXPECT_TRUE(Server().Log().empty()) << Describe(Server().Log());  // no requests for any of it
}

TEST_F(ClientTest, NoticesChangeTheirValues) {
    Connect();
    // The length of 120 seconds is the base for the percentages below: position 30 gives 25, and
    // position 240 gives 200, which is not capped at 100.
    Status({0, 1, 1, 0, 0, 120, 0, 0, 44, 128, 2});
    struct Case {
        // Rows that expect no change rely on the row before them. After the position has been set
        // to 240, the volume, playlist and unknown values must leave "Time (sec.)" at 240.
        uint32_t message, wParam, lParam;
        const char* item;
        int expected;  // picture id, or number
    } cases[] = {
        {kv::WM_INFOSERVER_EVENT, kv::ISE_PLAY, 0, "State", IDB_PLAY},
        {kv::WM_INFOSERVER_EVENT, kv::ISE_PAUSE, 0, "State", IDB_PAUSE},
        {kv::WM_INFOSERVER_EVENT, kv::ISE_STOP, 0, "State", IDB_STOP},
        {kv::WM_INFOSERVER_EVENT, kv::ISE_PLAY, 0, "State", IDB_PLAY},
        {kv::WM_INFOSERVER_EVENT, kv::ISE_NEXT, 0, "State", IDB_PLAY},
        {kv::WM_INFOSERVER_EVENT, kv::ISE_PREVIOUS, 0, "State", IDB_PLAY},
        {kv::WM_INFOSERVER_EVENT, 99, 0, "State", IDB_PLAY},
        {kv::WM_INFOSERVER_EVENT, kv::ISE_REPEAT, 0, "Repeat", IDB_REPEAT_OFF},
        {kv::WM_INFOSERVER_EVENT, kv::ISE_REPEAT, 2, "Repeat", IDB_REPEAT_LOOP},
        {kv::WM_INFOSERVER_EVENT, kv::ISE_REPEAT, 1, "Repeat", IDB_REPEAT},
        {kv::WM_INFOSERVER_EVENT, kv::ISE_REPEAT, 7, "Repeat", IDB_REPEAT_OFF},
        {kv::WM_INFOSERVER_EVENT, kv::ISE_SHUFFLE, 0, "Shuffle", IDB_SHUFFLE_OFF},
        {kv::WM_INFOSERVER_EVENT, kv::ISE_SHUFFLE, 1, "Shuffle", IDB_SHUFFLE},
        {kv::WM_INFOSERVER_EVENT, kv::ISE_SHUFFLE, 2, "Shuffle", IDB_SHUFFLE_OFF},
        {kv::WM_INFOSERVER_VALUE, kv::ISV_POSITION, 30, "Time (%)", 25},
        {kv::WM_INFOSERVER_VALUE, kv::ISV_POSITION, 30, "Time (sec.)", 30},
        {kv::WM_INFOSERVER_VALUE, kv::ISV_POSITION, 240, "Time (%)", 200},
        {kv::WM_INFOSERVER_VALUE, kv::ISV_VOLUME, 40, "Time (sec.)", 240},
        {kv::WM_INFOSERVER_VALUE, kv::ISV_PLAY_STARTED, 0, "Time (sec.)", 240},
        {kv::WM_INFOSERVER_VALUE, kv::ISV_PLAYLIST_CHANGED, 0, "Time (sec.)", 240},
        {kv::WM_INFOSERVER_VALUE, 5, 77, "Time (sec.)", 240},
    };
    for (const Case& c : cases) {
        Post(c.message, c.wParam, c.lParam);
        // These three items hold bitmaps and the other items in the table hold numbers, so
        // expected is compared through a different reader.
        const bool picture =
            std::string(c.item) == "State" || std::string(c.item) == "Repeat" || std::string(c.item) == "Shuffle";
        EXPECT_EQ(c.expected, picture ? WhichPicture(host_.Bitmap(c.item)) : host_.Int(c.item))
            << c.message << "/" << c.wParam << "/" << c.lParam;
    }
    kvtest::PumpFor(100);
    EXPECT_TRUE(Server().Log().empty()) << Describe(Server().Log());

    // A negative length: the percentage is 0.
    Status({0, 0, 0, 0, 0, 0, 0, 0, 44, 128, 2});
    // The status above has a track length of 0 while stopped, which is stored as -2, so 30 seconds
    // have no length to be measured against.
    Post(kv::WM_INFOSERVER_VALUE, kv::ISV_POSITION, 30);
    EXPECT_EQ(0, host_.Int("Time (%)"));

    // Three hints ask for the status again, one request each.
    for (uint32_t v : {kv::ISV_STATUS_CHANGED, kv::ISV_INFO_CHANGED, kv::ISV_BUTTON_USED})
        Post(kv::WM_INFOSERVER_VALUE, v, 0);
    ASSERT_TRUE(WaitForLog(3));
    kvtest::PumpFor(100);
    // Exactly three entries are wanted: the hints are not merged into one request, and none of
    // them asks for more than the status.
    const std::vector<Logged> status3(3, Logged{kv::ISC_REQUEST, kv::ISD_STATUS, 0});
    EXPECT_EQ(status3, Server().Log()) << Describe(Server().Log());
}

TEST_F(ClientTest, MessageResults) {
    Connect();
    const UINT wm = kvwtest::WmInfoServer();
    // The kind of message decides the answer, even for a code that is not known: an event returns
    // the client's window handle, a value 0, and the registered message and a record both 1.
    EXPECT_EQ(reinterpret_cast<LRESULT>(client_), SendMessageA(client_, kv::WM_INFOSERVER_EVENT, 99, 0));
    EXPECT_EQ(0, SendMessageA(client_, kv::WM_INFOSERVER_VALUE, 99, 0));
    EXPECT_EQ(1, SendMessageA(client_, wm, 77, 0));
    EXPECT_EQ(1, SendMessageA(client_, WM_COPYDATA, 0, 0));  // a null record
    // A pointer to a local works because the window belongs to this process.
    COPYDATASTRUCT cds = {0x1234, 0, nullptr};
    EXPECT_EQ(1, SendMessageA(client_, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)));
}

TEST_F(ClientTest, DataCountsOnlyFromAKnownServer) {
    // In this mode the server logs the connect but does not accept it, so the provider has a
    // window and no known server. The mode has to be set before the attach sends the connect.
    kvscript::Mode silent = {0, 1, 0, 0, 0};
    ASSERT_TRUE(Server().SetMode(silent));
    host_.Check();
    ASSERT_EQ(0, host_.Attach());
    ASSERT_TRUE(WaitForLog(1));
    // Without an accepted connection the window is looked up by its class and passed to each call
    // below as the explicit target.
    const HWND client = FindWindowA("TWinampProvider", nullptr);
    ASSERT_NE(nullptr, client);
    // What the check writes to "Title" depends on what it finds on the machine, so the text is
    // compared with itself and not with a fixed one.
    const std::string title = host_.Text("Title");
    ASSERT_TRUE(Server().Text(kv::ISD_TITLE, "Injected", client));
    const kv::PlayerStatus s = {0, 0, 2, 0, 0, 100, 50, 1, 11, 22, 1};
    ASSERT_TRUE(Server().Record(kv::ISD_STATUS, &s, sizeof s, client));
    ASSERT_TRUE(Server().Post(kv::WM_INFOSERVER_EVENT, kv::ISE_PLAY, 0, client));
    ASSERT_TRUE(Server().Post(kv::WM_INFOSERVER_VALUE, kv::ISV_POSITION, 42, client));
    ASSERT_TRUE(Server().Post(kv::WM_INFOSERVER_VALUE, kv::ISV_STATUS_CHANGED, 0, client));
    ASSERT_TRUE(Server().Post(kv::WM_INFOSERVER_VALUE, kv::ISD_BEAT, 50, client));
    ASSERT_TRUE(fence_.Pass());
    EXPECT_EQ(title, host_.Text("Title"));
    EXPECT_EQ(-2, host_.Int("Length (sec.)"));
    EXPECT_EQ(0, host_.Int("Time (sec.)"));
    EXPECT_EQ(44, host_.Int("kHz"));
    EXPECT_EQ(IDB_STOP, WhichPicture(host_.Bitmap("State")));
    EXPECT_EQ(IDB_BEAT_BASE, WhichPicture(host_.Bitmap("Beat visualization")));
    EXPECT_EQ(0, host_.Int("Beat level (%)"));
    kvtest::PumpFor(100);
    EXPECT_EQ(1u, Server().Log().size()) << Describe(Server().Log());  // the connect only
}

TEST_F(ClientTest, HelloWithAWindowConnectsAfterTwoSeconds) {
    Connect();
    // The tick is taken before the post, so the measured delay cannot come out shorter than the
    // real one.
    const DWORD posted = GetTickCount();
    ASSERT_TRUE(Server().Post(0, kv::ISC_HELLO, 0, nullptr, kvscript::POST_SERVER_WINDOW));
    ASSERT_TRUE(WaitForLog(7, 8000)) << Describe(Server().Log());
    const std::vector<Logged> log = Server().Log();
    EXPECT_EQ(ConnectSequence(client_), log) << Describe(log);
    // Both ticks come from the same system-wide counter, although the log is written in another
    // process, and the unsigned difference stays right when the counter wraps. 1950 and not 2000
    // allows for the counter's coarse steps.
    const DWORD delay = log[0].Tick - posted;
    EXPECT_GE(delay, 1950u);
    EXPECT_LT(delay, 4000u);
}

// Three messages end a connection in different ways. A hello with 0 resets the values and sends
// nothing, a drop resets them and still sends one request to the old server, and an accept with 0
// forgets the server but keeps the values.
TEST_F(ClientTest, HelloWithZeroLosesTheServer) {
    Connect();
    ASSERT_TRUE(Server().Text(kv::ISD_TITLE, "Playing"));
    ASSERT_TRUE(Server().Text(kv::ISD_ARTIST, "Someone"));
    Post(0, kv::ISC_HELLO, 0);
    EXPECT_EQ(NotRunningText(), host_.Text("Title"));
    EXPECT_EQ("", host_.Text("Artist"));
    EXPECT_EQ(-2, host_.Int("Length (sec.)"));
    // Nothing is asked of the server that went away, and it is not listened to.
    ASSERT_TRUE(Server().Text(kv::ISD_TITLE, "Late"));
    EXPECT_EQ(NotRunningText(), host_.Text("Title"));
    kvtest::PumpFor(100);
    EXPECT_TRUE(Server().Log().empty()) << Describe(Server().Log());
    EXPECT_EQ(1, host_.Call(kv::PPC_UPDATE, 1));  // a refresh without a server asks nothing
    kvtest::PumpFor(100);
    EXPECT_TRUE(Server().Log().empty()) << Describe(Server().Log());
}

TEST_F(ClientTest, DropSwitchesTheOldServersVisualisationOff) {
    Connect();
    ASSERT_TRUE(Server().Text(kv::ISD_TITLE, "Playing"));
    Post(0, kv::ISC_DROP, 0);
    EXPECT_EQ(NotRunningText(), host_.Text("Title"));
    ASSERT_TRUE(WaitForLog(1));
    kvtest::PumpFor(100);
    // The request goes to the server that has just been dropped, so it must be the one entry in
    // the log; no status or text is asked for.
    const std::vector<Logged> visOff = {{kv::ISC_REQUEST, kv::ISD_VIS_OFF, 0}};
    EXPECT_EQ(visOff, Server().Log()) << Describe(Server().Log());
    ASSERT_TRUE(Server().Text(kv::ISD_TITLE, "Late"));
    EXPECT_EQ(NotRunningText(), host_.Text("Title"));
}

TEST_F(ClientTest, AcceptWithZeroForgetsWithoutReset) {
    Connect();
    ASSERT_TRUE(Server().Text(kv::ISD_TITLE, "Playing"));
    // "Playing" stays because nothing is reset, and "Late" is refused because its sender is no
    // longer the known server.
    Post(0, kv::ISC_ACCEPT, 0);
    EXPECT_EQ("Playing", host_.Text("Title"));
    ASSERT_TRUE(Server().Text(kv::ISD_TITLE, "Late"));
    EXPECT_EQ("Playing", host_.Text("Title"));
    kvtest::PumpFor(100);
    EXPECT_TRUE(Server().Log().empty()) << Describe(Server().Log());
}

TEST_F(ClientTest, DetachDisconnectsAndHandlesTheNestedDrop) {
    Connect();
    ASSERT_TRUE(Server().Text(kv::ISD_TITLE, "Playing"));
    // The server answers the disconnect with a drop while the detach is still under way, so the
    // window has to handle that message before it is destroyed.
    EXPECT_EQ(0, host_.Detach());
    EXPECT_FALSE(IsWindow(client_));
    // The drop that came back inside the disconnect reset the values.
    EXPECT_EQ(NotRunningText(), host_.Text("Title"));
    ASSERT_TRUE(WaitForLog(2));
    kvtest::PumpFor(100);
    // client_ is used as a plain number here, since its window is gone. The order shows that the
    // nested drop was handled after the disconnect had reached the server.
    const std::vector<Logged> expected = {{kv::ISC_DISCONNECT, H(client_), 0}, {kv::ISC_REQUEST, kv::ISD_VIS_OFF, 0}};
    EXPECT_EQ(expected, Server().Log()) << Describe(Server().Log());
    EXPECT_EQ(nullptr, Server().Client());
    EXPECT_EQ(0, host_.Call(kv::PPC_DETACH));  // without an instance
    // A new attach makes a new window and connects again.
    ASSERT_TRUE(Server().ClearLog());
    ASSERT_EQ(0, host_.Attach());
    ASSERT_TRUE(WaitForLog(7));
    // The new window has its own handle, so it is taken from the server and not from client_.
    EXPECT_EQ(ConnectSequence(Server().Client()), Server().Log()) << Describe(Server().Log());
}

TEST_F(ClientTest, DetachFromAHungServerIsBounded) {
    Connect();
    kvscript::Mode hung = {1, 1, 9000, 0, 0};
    ASSERT_TRUE(Server().SetMode(hung));
    const DWORD start = GetTickCount();
    EXPECT_EQ(0, host_.Detach());
    const DWORD took = GetTickCount() - start;
    // The lower bound shows that the detach did wait for the server, the upper one that it gave up
    // by itself.
    EXPECT_GE(took, 4500u);
    EXPECT_LT(took, 8000u);
    EXPECT_FALSE(IsWindow(client_));
}

TEST_F(ClientTest, SecondAttachKeepsTheOneWindow) {
    Connect();
    EXPECT_EQ(0, host_.Attach(7));
    // Registering again reads back the cookie that the second attach stored.
    ASSERT_TRUE(host_.Host().Register());
    EXPECT_EQ(7, host_.Host().Registration().Cookie);  // only the cookie is replaced
    // A second window or connection would add a connect to the log, so the log has to stay empty.
    kvtest::PumpFor(200);
    EXPECT_TRUE(Server().Log().empty()) << Describe(Server().Log());
    EXPECT_TRUE(IsWindow(client_));
}

// Peers that misbehave: announcements in bursts or naming no window, data
// and notices from a process that is not the known server, a posted or sent
// WM_CLOSE, and a host that detaches again inside the detach.
class HostileClientTest : public ClientTest {
protected:
    // A second scripted server in its own process: another program on the desktop.
    const kvscript::Remote& Stranger() {
        if (!stranger_.Window()) {
            // The process is started on first use. EXPECT is used because ASSERT cannot stand in a
            // function that returns a value.
            EXPECT_TRUE(stranger_.Start());
        }
        return stranger_.Remote();
    }
    static HWND NoWindow() {
        // The number is assumed to name no window, and the check below reports it if one has it
        // after all.
        const HWND h = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x7FF0));
        EXPECT_FALSE(IsWindow(h));
        return h;
    }
    kvwtest::ServerProcess stranger_;
};

TEST_F(HostileClientTest, BurstOfHellosPausesOnceAndConnectsToTheLastAnnounced) {
    Connect();
    // The stranger's hellos are posted first and the known server's last, so a client that took
    // the first announcement would connect to the wrong process.
    ASSERT_TRUE(Stranger().Post(0, kv::ISC_HELLO, 0, client_, kvscript::POST_SERVER_WINDOW, 5));
    ASSERT_TRUE(Server().Post(0, kv::ISC_HELLO, 0, nullptr, kvscript::POST_SERVER_WINDOW, 1));
    const DWORD posted = GetTickCount();
    // Six pauses of two seconds would take 12 seconds. The limit of 15 lets such a client fail on
    // the delay below and not on a missing log.
    ASSERT_TRUE(WaitForLog(7, 15000)) << Describe(Server().Log());
    const std::vector<Logged> log = Server().Log();
    EXPECT_EQ(ConnectSequence(client_), log) << Describe(log);
    const DWORD delay = log[0].Tick - posted;
    EXPECT_GE(delay, 1950u);
    // One pause of two seconds fits below 3500; two in a row would take 4000.
    EXPECT_LT(delay, 3500u) << "one pause for the burst";
    kvtest::PumpFor(200);
    // The stranger's window was announced as well, but it must not even get a connect.
    EXPECT_TRUE(Stranger().Log().empty()) << Describe(Stranger().Log());
}

TEST_F(HostileClientTest, HelloOrAcceptNamingNoWindowIsIgnored) {
    Connect();
    const uint32_t bogus = H(NoWindow());
    // Post includes the fence, so a pause taken while the hello is handled would count in the time
    // measured here.
    const DWORD start = GetTickCount();
    Post(0, kv::ISC_HELLO, bogus);
    EXPECT_LT(GetTickCount() - start, 1000u) << "no pause for a hello naming no window";
    Post(0, kv::ISC_ACCEPT, bogus);
    // The known server is still the one that was accepted: a refresh asks it.
    EXPECT_EQ(1, host_.Call(kv::PPC_UPDATE, 1));
    ASSERT_TRUE(WaitForLog(6)) << Describe(Server().Log());
    std::vector<Logged> again = ConnectSequence(client_);
    // The accepted server is still connected, so the refresh must produce the six requests without
    // a new connect.
    again.erase(again.begin());
    EXPECT_EQ(again, Server().Log()) << Describe(Server().Log());
    ASSERT_TRUE(Server().Text(kv::ISD_TITLE, "Still served"));
    EXPECT_EQ("Still served", host_.Text("Title"));
}

TEST_F(HostileClientTest, DataFromAnotherProcessIsIgnored) {
    Connect();
    // Known values go in first, so that a value left alone can be told from one that was
    // overwritten.
    ASSERT_TRUE(Server().Text(kv::ISD_TITLE, "Playing"));
    const kv::PlayerStatus s = {50, 1, 1, 1, 0, 100, 50, 1, 22, 64, 1};
    ASSERT_TRUE(Server().Record(kv::ISD_STATUS, &s, sizeof s));
    ASSERT_EQ("Playing", host_.Text("Title"));
    ASSERT_EQ(100, host_.Int("Length (sec.)"));
    const kv::PlayerStatus injected = {0, 0, 0, 0, 0, 999, 1, 1, 11, 11, 2};
    // The calls have to succeed, as the data does reach the window; it is dropped there because
    // the sender is not the known server.
    ASSERT_TRUE(Stranger().Text(kv::ISD_TITLE, "Injected", client_));
    ASSERT_TRUE(Stranger().Text(kv::ISD_ARTIST, "Injected", client_));
    ASSERT_TRUE(Stranger().Record(kv::ISD_STATUS, &injected, sizeof injected, client_));
    EXPECT_EQ("Playing", host_.Text("Title"));
    // The known server has sent no artist, so an empty text shows that the injected one was not
    // stored.
    EXPECT_EQ("", host_.Text("Artist"));
    EXPECT_EQ(100, host_.Int("Length (sec.)"));
    EXPECT_EQ(22, host_.Int("kHz"));
    // The known server's data still counts.
    ASSERT_TRUE(Server().Text(kv::ISD_TITLE, "Next"));
    EXPECT_EQ("Next", host_.Text("Title"));
}

TEST_F(HostileClientTest, CloseIsAnsweredWithZeroAndTheWindowServesOn) {
    Connect();
    // Windows' default handling of WM_CLOSE destroys the window, so the client has to answer the
    // message itself to stay connected.
    EXPECT_EQ(0, SendMessageA(client_, WM_CLOSE, 0, 0));
    ASSERT_TRUE(Server().Post(WM_CLOSE, 0, 0));  // from another process, as a tool closing its windows would
    ASSERT_TRUE(fence_.Pass());
    ASSERT_TRUE(IsWindow(client_));
    ASSERT_TRUE(Server().Text(kv::ISD_TITLE, "After close"));
    EXPECT_EQ("After close", host_.Text("Title"));
    EXPECT_EQ(0, host_.Detach());
    EXPECT_FALSE(IsWindow(client_)) << "the owner still destroys it";
}

TEST_F(HostileClientTest, DetachAgainInsideTheDisconnectDeletesOnce) {
    Connect();
    // While it handles the disconnect, the server calls the host's reentry window, which detaches
    // a second time before the outer detach has returned.
    kvscript::Mode reenter = {1, 1, 0, kvscript::Remote::Handle(host_.Host().ReentryWindow()),
                              kvtest::HostStandIn::REENTER_DETACH};
    ASSERT_NE(nullptr, host_.Host().ReentryWindow());
    ASSERT_TRUE(Server().SetMode(reenter));
    EXPECT_EQ(0, host_.Detach());
    // Without this count the test would also pass if the nested detach had not happened.
    EXPECT_EQ(1, host_.Host().NestedDetaches());
    EXPECT_FALSE(IsWindow(client_));
    kvtest::PumpFor(200);
    const std::vector<Logged> log = Server().Log();
    // The nested detach must find the instance already on its way out; if it started over, a
    // second disconnect would be logged.
    EXPECT_EQ(1, std::count_if(log.begin(), log.end(), [](const Logged& e) { return e.Command == kv::ISC_DISCONNECT; }))
        << Describe(log);
    // The library still serves a new attach.
    ASSERT_TRUE(Server().ClearLog());
    ASSERT_EQ(0, host_.Attach());
    ASSERT_TRUE(WaitForLog(7));
    EXPECT_EQ(ConnectSequence(Server().Client()), Server().Log()) << Describe(Server().Log());
}

}  // namespace
