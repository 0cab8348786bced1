// The whole road from Winamp to the host: the stand-in Winamp with the built
// gen_KvLCDSrv.dll in its own process, kvWinamp.dll in this one as the host
// loads it. Values are read through the addresses the provider handed out;
// what reaches the provider's window from the info server is compared with
// tables of expected notices and records.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "protocol/infoserver.h"
#include "provider-winamp/pictures.h"
#include "provider-winamp/resource.h"
#include "provider-winamp/tests/winamp_items.h"
#include "testkit/wine_support.h"
#include "testkit/testutil.h"
#include "testkit/winamp/standin_driver.h"

namespace {

namespace wa = kvtest::winamp;
using Snapshot = std::map<std::string, std::string>;

constexpr DWORD VALUE_WAIT_MS = 10000;
constexpr DWORD JOIN_WAIT_MS = 20000;

using kvtest::Hex;
uint32_t H(HWND w) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(w)); }

std::string NotRunningText() {
    return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_GERMAN ? "Winamp ist nicht gestartet"
                                                                    : "Winamp is not running";
}

// ---- Windows of the two sides ----

// The info server's window in the stand-in Winamp's process.
HWND ServerWindowOf(DWORD pid) { return kvtest::FindFirstWindow({pid, nullptr, "TWinAMPCtrl"}); }

// The provider's hidden window, made on this thread by PPC_ATTACH.
HWND ProviderWindow() { return kvtest::FindFirstWindow({0, "TWinampProvider", nullptr, GetCurrentThreadId()}); }

// ---- What reaches the provider's window ----

// Subclasses the provider's window and writes down each protocol message
// before the provider handles it: notices (WM_INFOSERVER, events, values;
// beat levels and positions left out, they arrive on timers) and records
// (WM_COPYDATA), each in arrival order.
class ProviderSpy {
public:
    ~ProviderSpy() { Remove(); }

    bool Install(HWND w) {
        if (w == nullptr || self_ != nullptr) return false;
        wm_ = RegisterWindowMessageA(kv::WINAMP_SERVER_MESSAGE);
        wnd_ = w;
        self_ = this;
        prev_ = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Proc)));
        return prev_ != nullptr;
    }
    void Remove() {
        if (self_ != this) return;
        if (IsWindow(wnd_) && GetWindowLongPtrA(wnd_, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&Proc))
            SetWindowLongPtrA(wnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(prev_));
        self_ = nullptr;
    }
    void Clear() {
        notices_.clear();
        noticeTicks_.clear();
        records_.clear();
    }
    const std::vector<std::string>& Notices() const { return notices_; }
    DWORD NoticeTick(size_t i) const { return i < noticeTicks_.size() ? noticeTicks_[i] : 0; }
    const std::vector<std::string>& Records() const { return records_; }
    // The records with each status shown only as "STATUS".
    std::vector<std::string> BriefRecords() const {
        std::vector<std::string> out;
        for (const std::string& r : records_)
            out.push_back(r.compare(0, 6, "STATUS") == 0 ? "STATUS" : r);
        return out;
    }

private:
    static LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
        kv::Guarded([&] {
            if (self_ != nullptr) self_->Note(m, wp, lp);
        });
        return CallWindowProcA(prev_, w, m, wp, lp);
    }
    void Note(UINT m, WPARAM wp, LPARAM lp) {
        const int32_t w = static_cast<int32_t>(wp), l = static_cast<int32_t>(lp);
        if (m == wm_) {
            static const char* const names[] = {"CMD0", "HELLO", "DROP", "CONNECT", "ACCEPT", "DISCONNECT"};
            std::string n = w >= 0 && w <= 5 ? names[w] : "CMD" + std::to_string(w);
            Notice(n + " " + Hex(static_cast<uint32_t>(l)) + (InSendMessage() ? " sent" : ""));
        } else if (m == kv::WM_INFOSERVER_EVENT) {
            Notice("EVENT " + std::to_string(w) + " " + std::to_string(l));
        } else if (m == kv::WM_INFOSERVER_VALUE) {
            if (w != static_cast<int32_t>(kv::ISD_BEAT) && w != kv::ISV_POSITION)
                Notice("VALUE " + Hex(static_cast<uint32_t>(w)) + " " + std::to_string(l));
        } else if (m == WM_COPYDATA) {
            records_.push_back(Record(reinterpret_cast<const COPYDATASTRUCT*>(lp)));
        }
    }
    void Notice(const std::string& s) {
        notices_.push_back(s);
        noticeTicks_.push_back(GetTickCount());
    }
    static std::string Record(const COPYDATASTRUCT* cds) {
        if (cds == nullptr) return "COPYDATA null";
        const char* p = static_cast<const char*>(cds->lpData);
        if (cds->dwData == kv::ISD_STATUS && p != nullptr && cds->cbData == sizeof(kv::PlayerStatus)) {
            int32_t f[11];
            std::memcpy(f, p, sizeof f);
            std::string s = "STATUS";
            for (int i = 0; i < 11; ++i)
                s += (i ? "," : " ") + std::to_string(f[i]);
            return s;
        }
        size_t n = 0;
        while (p != nullptr && n < cds->cbData && p[n] != '\0')
            ++n;
        return "TEXT " + Hex(static_cast<uint32_t>(cds->dwData)) + " \"" + std::string(p ? p : "", n) + "\"";
    }

    static inline ProviderSpy* self_ = nullptr;
    static inline WNDPROC prev_ = nullptr;
    HWND wnd_ = nullptr;
    UINT wm_ = 0;
    std::vector<std::string> notices_;
    std::vector<DWORD> noticeTicks_;
    std::vector<std::string> records_;
};

// ---- The items as the host sees them ----

std::string PictureName(HBITMAP b) {
    static const std::map<int, std::string> names = {
        {0, "none"},
        {IDB_REPEAT, "repeat"},
        {IDB_REPEAT_LOOP, "repeat loop"},
        {IDB_REPEAT_OFF, "repeat off"},
        {IDB_PLAY, "play"},
        {IDB_PAUSE, "pause"},
        {IDB_STOP, "stop"},
        {IDB_BEAT_BASE, "beat base"},
        {IDB_SHUFFLE, "shuffle"},
        {IDB_SHUFFLE_OFF, "shuffle off"},
        {IDB_STEREO, "stereo"},
        {IDB_MONO, "mono"},
    };
    const int id = kvwtest::WhichPicture(b);
    if (id >= 0) return names.at(id);
    const kvw::Raster r = kvwtest::ReadRaster(b);
    for (int lit = 0; lit <= kvw::BEAT_RUN_BARS; ++lit)
        if (r == kvw::BeatPictureRaster(lit)) return "beat " + std::to_string(lit) + " bars";
    return r.Width ? "unknown picture" : "invalid handle";
}

Snapshot Take(const kvwtest::WinampProvider& p) {
    Snapshot s;
    for (const char* t : {"Title", "Artist", "Album", "Length"})
        s[t] = "\"" + p.Text(t) + "\"";
    for (const char* n : {"Time (sec.)", "Length (sec.)", "kBit", "kHz", "Time (%)", "Beat level (%)"})
        s[n] = std::to_string(p.Int(n));
    for (const char* b : {"State", "Repeat", "Shuffle", "Channels", "Beat visualization"})
        s[b] = PictureName(p.Bitmap(b));
    return s;
}
std::string Q(const std::string& text) { return "\"" + text + "\""; }
std::string TextRecord(uint32_t code, const std::string& text) { return "TEXT " + Hex(code) + " " + Q(text); }

// The values after a check or a lost server, with "Title" showing the status.
Snapshot ResetValues(const std::string& title, const std::string& beatPercent) {
    return {{"Title", Q(title)},
            {"Artist", Q("")},
            {"Album", Q("")},
            {"Length", Q("")},
            {"Time (sec.)", "0"},
            {"Length (sec.)", "-2"},
            {"kBit", "128"},
            {"kHz", "44"},
            {"Time (%)", "0"},
            {"Beat level (%)", beatPercent},
            {"State", "stop"},
            {"Repeat", "repeat"},
            {"Shuffle", "shuffle"},
            {"Channels", "stereo"},
            {"Beat visualization", "beat base"}};
}

using RegistryGuard = kvwtest::WinampRegistryGuard;

// ---- The road ----

using State = std::vector<std::pair<wa::StateField, int32_t>>;

wa::Entry Tagged(const std::string& file, const std::string& title, const std::string& artist,
                 const std::string& album) {
    wa::Entry e;
    e.file = file;
    e.title = artist + " - " + title;
    e.tagTitle = title;
    e.tagArtist = artist;
    e.tagAlbum = album;
    e.flags = wa::ENTRY_HAS_TITLE_TAG | wa::ENTRY_HAS_ARTIST_TAG | wa::ENTRY_HAS_ALBUM_TAG;
    return e;
}
wa::Entry Stream(const std::string& url, const std::string& title) {
    wa::Entry e;
    e.file = url;
    e.title = title;
    return e;
}

class WholeRoad : public ::testing::Test {
protected:
    void SetUp() override {
        // A Winamp folder as the availability check expects it, named in the
        // registry of the private prefix.
        ASSERT_TRUE(folder_.Create("kvroad"));
        dir_ = folder_.Dir();
        ASSERT_TRUE(CopyFileA(kvtest::BinPath("winamp.exe").c_str(), (dir_ + "winamp.exe").c_str(), FALSE));
        plugin_ = dir_ + "plugins\\gen_KvLCDSrv.dll";
        ASSERT_TRUE(CopyFileA(kvtest::DistPath("gen_KvLCDSrv.dll").c_str(), plugin_.c_str(), FALSE));
        ASSERT_TRUE(RegistryGuard::Set(dir_));
        ASSERT_TRUE(provider_.Load(kvtest::DistPath("kvWinamp.dll"))) << provider_.Error();
    }
    void TearDown() override {
        spy_.Remove();
        provider_.Unload();
        for (kvtest::WinampStandin* w : {&first_, &second_}) {
            if (w->Alive() && !w->Exit()) w->Process().Kill();
        }
    }

    // The stand-in with the plug-in from the Winamp folder, scripted before
    // the plug-in's init announces the server.
    void StartWinamp(kvtest::WinampStandin& w, const std::vector<wa::Entry>& list, const State& state) {
        ASSERT_TRUE(w.Start({"--plugin", plugin_, "--no-init"}));
        ASSERT_TRUE(w.SetPlaylist(list));
        ASSERT_TRUE(w.SetState(state));
        wa::CallDone done = {};
        ASSERT_TRUE(w.Call(wa::CALL_INIT, &done));
        ASSERT_EQ(1, done.called);
        ASSERT_NE(nullptr, ServerWindowOf(w.Pid()));
    }

    // PPC_ATTACH and the rest of the host's order; the spy is on the
    // provider's window before any message of a server is handled.
    void Attach() {
        ASSERT_TRUE(provider_.Host().Start()) << provider_.Error();
        ASSERT_TRUE(spy_.Install(ProviderWindow()));
    }

    // Everything posted to either side before has been handled: a few rounds
    // of request and answer between the provider and the server.
    void Settle(kvtest::WinampStandin& w) {
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(w.Ping());
    }

    bool WaitFor(const Snapshot& expected, DWORD ms = VALUE_WAIT_MS) {
        return provider_.Host().PumpUntil([&] { return Take(provider_) == expected; }, ms);
    }
    void ExpectValues(const Snapshot& expected) { EXPECT_EQ(expected, Take(provider_)); }

    RegistryGuard registry_;
    kvwtest::TestWinampFolder folder_;
    kvwtest::WinampProvider provider_;
    ProviderSpy spy_;
    kvtest::WinampStandin first_, second_;
    std::string dir_, plugin_;
};

const std::vector<wa::Entry> FIRST_LIST = {
    Tagged("C:\\Music\\Kv Band\\01 Opening.mp3", "Opening", "Kv Band", "First Light"),
    Stream("http://radio.example/live", "Radio Example - Night Mix"),
};
const State FIRST_STATE = {
    {wa::ST_PLAY_STATE, 1}, {wa::ST_POSITION_MS, 65000}, {wa::ST_LENGTH_SEC, 260}, {wa::ST_VOLUME, 200},
    {wa::ST_SHUFFLE, 0},    {wa::ST_REPEAT, 1},          {wa::ST_LIST_POS, 0},     {wa::ST_SAMPLE_RATE, 48},
    {wa::ST_BIT_RATE, 192}, {wa::ST_CHANNELS, 1},        {wa::ST_LIST_LENGTH, -1}, {wa::ST_VOLUME_STEP, 16},
};
// What the host shows of FIRST_STATE; beat levels of 0 arrive while it plays.
const Snapshot FIRST_VALUES = {{"Title", Q("Opening")},
                               {"Artist", Q("Kv Band")},
                               {"Album", Q("First Light")},
                               {"Length", Q("00:04:20")},
                               {"Time (sec.)", "65"},
                               {"Length (sec.)", "260"},
                               {"kBit", "192"},
                               {"kHz", "48"},
                               {"Time (%)", "25"},
                               {"Beat level (%)", "0"},
                               {"State", "play"},
                               {"Repeat", "repeat"},
                               {"Shuffle", "shuffle off"},
                               {"Channels", "mono"},
                               {"Beat visualization", "beat 1 bars"}};

TEST_F(WholeRoad, ValuesFollowWinamp) {
    ASSERT_NO_FATAL_FAILURE(StartWinamp(first_, FIRST_LIST, FIRST_STATE));
    const HWND server = ServerWindowOf(first_.Pid());

    // The host checks first: Winamp, its plug-in file and its window are there.
    EXPECT_EQ(0, provider_.Check());

    // Attach: the provider's broadcast connect (which reaches its own window
    // too) is accepted and all data asked for.
    ASSERT_NO_FATAL_FAILURE(Attach());
    EXPECT_TRUE(WaitFor(FIRST_VALUES));
    ASSERT_NO_FATAL_FAILURE(Settle(first_));
    ExpectValues(FIRST_VALUES);
    EXPECT_EQ(std::vector<std::string>({"CONNECT " + Hex(H(ProviderWindow())), "ACCEPT " + Hex(H(server))}),
              spy_.Notices());
    const std::vector<std::string> firstRecords = {
        "STATUS 78,0,1,2,0,260,65,1,48,192,1",  // volume 200 of 255 is 78 %
        TextRecord(kv::ISD_TITLE, "Opening"),   // with the status
        TextRecord(kv::ISD_TITLE, "Opening"),
        TextRecord(kv::ISD_TITLE, "Opening"),  // the title update is answered as a title
        TextRecord(kv::ISD_ALBUM, "First Light"),
        TextRecord(kv::ISD_ARTIST, "Kv Band"),
    };
    EXPECT_EQ(firstRecords, spy_.Records());

    // Winamp's commands, as its own buttons send them, and its notices.
    auto command = [&](int id) { return [&, id] { first_.SendFromInside(WM_COMMAND, id, 0); }; };
    const std::string button = "VALUE 0x6 0";  // ISV_BUTTON_USED: the provider asks for the status
    const std::vector<std::string> statusAnswer = {"STATUS", TextRecord(kv::ISD_TITLE, "Opening")};
    const std::string stream = "Radio Example - Night Mix";
    struct Step {
        const char* name;
        std::function<void()> action;
        std::vector<std::string> notices;
        std::vector<std::string> records;
        Snapshot changes;
    };
    const Step steps[] = {
        {"shuffle on", command(40023), {"EVENT 7 1", button}, statusAnswer, {{"Shuffle", "shuffle"}}},
        {"shuffle off", command(40023), {"EVENT 7 0", button}, statusAnswer, {{"Shuffle", "shuffle off"}}},
        {"repeat off", command(40022), {"EVENT 6 0", button}, statusAnswer, {{"Repeat", "repeat off"}}},
        {"repeat on", command(40022), {"EVENT 6 1", button}, statusAnswer, {{"Repeat", "repeat"}}},
        // The volume is announced (216 of 255) and shown by no item.
        {"volume up", command(40058), {"VALUE 0x1 84"}, {}, {}},
        {"pause", command(40046), {"EVENT 3 0", button}, statusAnswer, {{"State", "pause"}}},
        {"play", command(40045), {"EVENT 2 0", button}, statusAnswer, {{"State", "play"}}},
        // Next track: a stream without a length, at another rate, in stereo.
        // The status answer carries only its title; artist and album follow
        // Winamp's title notice.
        {"next track",
         [&] {
             ASSERT_TRUE(first_.SetState(
                 {{wa::ST_LENGTH_SEC, -1}, {wa::ST_SAMPLE_RATE, 22}, {wa::ST_BIT_RATE, 64}, {wa::ST_CHANNELS, 2}}));
             first_.SendFromInside(WM_COMMAND, 40048, 0);
         },
         {"EVENT 5 0", button},
         {"STATUS", TextRecord(kv::ISD_TITLE, stream)},
         {{"Title", Q(stream)},
          {"Time (sec.)", "0"},
          {"Length (sec.)", "-3"},
          {"Length", Q("[stream]")},
          {"Time (%)", "0"},
          {"kHz", "22"},
          {"kBit", "64"},
          {"Channels", "stereo"}}},
        // The stream has no tags: no artist, its address as the album.
        {"title notice",
         [&] { first_.SendFromInside(WM_USER, 0, 603); },
         {},
         {TextRecord(kv::ISD_TITLE_UPDATE, stream), TextRecord(kv::ISD_ALBUM, "http://radio.example/live"),
          TextRecord(kv::ISD_ARTIST, "")},
         {{"Artist", Q("")}, {"Album", Q("http://radio.example/live")}}},
        // Stopped without a length: blanks.
        {"stop",
         command(40047),
         {"EVENT 4 0", button},
         {"STATUS", TextRecord(kv::ISD_TITLE, stream)},
         {{"State", "stop"}, {"Length (sec.)", "-2"}, {"Length", Q("        ")}}},
    };
    Snapshot expected = FIRST_VALUES;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        spy_.Clear();
        s.action();
        for (const auto& c : s.changes)
            expected[c.first] = c.second;
        EXPECT_TRUE(WaitFor(expected));
        ASSERT_NO_FATAL_FAILURE(Settle(first_));
        ExpectValues(expected);
        EXPECT_EQ(s.notices, spy_.Notices());
        EXPECT_EQ(s.records, spy_.BriefRecords());
    }
}

// Winamp's wave data with the largest magnitude among bytes 2 to 9 at level.
std::vector<int8_t> Wave(int level) {
    std::vector<int8_t> w(wa::ANALYSER_BYTES, 3);
    w[6] = static_cast<int8_t>(-level);
    w[10] = 127;  // not one of the bytes the beat is taken from
    return w;
}

TEST_F(WholeRoad, BeatRunLightsThePicture) {
    ASSERT_NO_FATAL_FAILURE(StartWinamp(first_, FIRST_LIST, FIRST_STATE));
    EXPECT_EQ(0, provider_.Check());
    ASSERT_NO_FATAL_FAILURE(Attach());
    ASSERT_TRUE(WaitFor(FIRST_VALUES));

    // Steady levels while Winamp plays: the shown level settles and lights
    // the bars from the centre outwards (the largest shown level, 165 at
    // level 50, is 100 %).
    struct Run {
        int level;
        int bars;
        int32_t percent;
    };
    const Run runs[] = {{50, 11, 100}, {10, 4, 38}, {80, 5, 43}};
    for (const Run& r : runs) {
        SCOPED_TRACE("level " + std::to_string(r.level));
        ASSERT_TRUE(first_.SetAnalyser(1, Wave(r.level)));
        const kvw::Raster lit = kvw::BeatPictureRaster(r.bars);
        EXPECT_TRUE(provider_.Host().PumpUntil(
            [&] {
                return provider_.Int("Beat level (%)") == r.percent &&
                       kvwtest::ReadRaster(provider_.Bitmap("Beat visualization")) == lit;
            },
            VALUE_WAIT_MS));
        // Each beat replaces the drawn picture and deletes the one before.
        const HBITMAP shown = provider_.Bitmap("Beat visualization");
        EXPECT_TRUE(
            provider_.Host().PumpUntil([&] { return provider_.Bitmap("Beat visualization") != shown; }, VALUE_WAIT_MS));
        EXPECT_EQ(0u, GetObjectType(shown));
        EXPECT_EQ(lit, kvwtest::ReadRaster(provider_.Bitmap("Beat visualization")));
    }

    // After a stop the level falls by one per tick to 0: the centre bars only.
    first_.SendFromInside(WM_COMMAND, 40047, 0);
    EXPECT_TRUE(provider_.Host().PumpUntil(
        [&] {
            return provider_.Int("Beat level (%)") == 0 &&
                   kvwtest::ReadRaster(provider_.Bitmap("Beat visualization")) == kvw::BeatPictureRaster(1);
        },
        VALUE_WAIT_MS));
    ASSERT_NO_FATAL_FAILURE(Settle(first_));
    EXPECT_EQ("beat 1 bars", PictureName(provider_.Bitmap("Beat visualization")));
    EXPECT_EQ(0, provider_.Int("Beat level (%)"));
}

TEST_F(WholeRoad, WinampQuitsAndANewOneIsJoined) {
    ASSERT_NO_FATAL_FAILURE(StartWinamp(first_, FIRST_LIST, FIRST_STATE));
    EXPECT_EQ(0, provider_.Check());
    ASSERT_NO_FATAL_FAILURE(Attach());
    ASSERT_TRUE(WaitFor(FIRST_VALUES));
    ASSERT_NO_FATAL_FAILURE(Settle(first_));

    // Winamp quits: its server drops the provider and announces its end.
    spy_.Clear();
    ASSERT_TRUE(first_.Exit());
    kvwtest::Fence fence;
    ASSERT_TRUE(fence.Pass());
    EXPECT_EQ(std::vector<std::string>({"DROP 0x0 sent", "HELLO 0x0"}), spy_.Notices());
    const Snapshot lost = ResetValues(NotRunningText(), "0");
    ExpectValues(lost);
    EXPECT_EQ(-3, provider_.Check());
    ExpectValues(lost);

    // A new Winamp announces its server; the provider connects to it two
    // seconds later and shows the new Winamp's track.
    spy_.Clear();
    const State secondState = {
        {wa::ST_PLAY_STATE, 0},   {wa::ST_POSITION_MS, 0}, {wa::ST_LENGTH_SEC, 180},
        {wa::ST_SHUFFLE, 1},      {wa::ST_REPEAT, 0},      {wa::ST_LIST_POS, 0},
        {wa::ST_SAMPLE_RATE, 44}, {wa::ST_BIT_RATE, 320},  {wa::ST_CHANNELS, 2},
    };
    ASSERT_NO_FATAL_FAILURE(StartWinamp(
        second_, {Tagged("C:\\Music\\Other\\07 Encore.flac", "Encore", "Second Act", "Later")}, secondState));
    const HWND server = ServerWindowOf(second_.Pid());
    const Snapshot secondValues = {{"Title", Q("Encore")},
                                   {"Artist", Q("Second Act")},
                                   {"Album", Q("Later")},
                                   {"Length", Q("00:03:00")},
                                   {"Time (sec.)", "0"},
                                   {"Length (sec.)", "180"},
                                   {"kBit", "320"},
                                   {"kHz", "44"},
                                   {"Time (%)", "0"},
                                   {"Beat level (%)", "0"},
                                   {"State", "stop"},
                                   {"Repeat", "repeat off"},
                                   {"Shuffle", "shuffle"},
                                   {"Channels", "stereo"},
                                   {"Beat visualization", "beat base"}};
    EXPECT_TRUE(WaitFor(secondValues, JOIN_WAIT_MS));
    ASSERT_NO_FATAL_FAILURE(Settle(second_));
    ExpectValues(secondValues);
    EXPECT_EQ(std::vector<std::string>({"HELLO " + Hex(H(server)), "ACCEPT " + Hex(H(server))}), spy_.Notices());
    EXPECT_GE(spy_.NoticeTick(1) - spy_.NoticeTick(0), kv::HELLO_CONNECT_DELAY - 100);

    // Detach tells the server, which drops the provider inside that call.
    spy_.Clear();
    EXPECT_EQ(0, provider_.Detach());
    EXPECT_EQ(std::vector<std::string>({"DROP 0x0 sent"}), spy_.Notices());
}

}  // namespace
