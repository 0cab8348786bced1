// Visualisation feeds from the stand-in's analyser data: spectrum, beat and
// analyser blocks, their decay while Winamp does not play, and the mode
// changes from requests, disconnects and new clients.
#include "winamp-infoserver/tests/wine/fixture.h"

namespace wt {
namespace {

using VisTest = InfoServerTest;
using S = std::vector<std::string>;
using Bytes = std::vector<int>;

// Test levels are plain ints and must lie in -128..127 to survive this narrowing to signed bytes.
std::vector<int8_t> I8(const Bytes& b) { return std::vector<int8_t>(b.begin(), b.end()); }
// Models one falling step independently of the server code. It works on a copy, so {3, 0, -2}
// gives {2, 0, -2} and the caller's levels stay as they were. Zero and negative levels are a fixed
// point.
Bytes Decay(Bytes b) {
    for (int& x : b)
        if (x > 0) --x;
    return b;
}

// The levels of one kind of block, in arrival order.
std::vector<Bytes> Blocks(const std::vector<ClientRec>& rec, uint32_t code) {
    std::vector<Bytes> out;
    for (const ClientRec& r : rec)
        if (IsBlock(r, code)) {
            Bytes b;
            // The cast brings the sign back whether char is signed or not, so the byte 0xFB is
            // read as -5.
            for (char c : r.bytes)
                b.push_back(static_cast<int8_t>(c));
            out.push_back(b);
        }
    return out;
}
std::vector<int> Beats(const std::vector<ClientRec>& rec) {
    std::vector<int> out;
    for (const ClientRec& r : rec)
        if (IsValue(r, kv::ISD_BEAT)) out.push_back(r.lParam);
    return out;
}
size_t CountBlocks(ProtocolClient& c, uint32_t code) { return Blocks(c.Record(), code).size(); }
size_t CountBeats(ProtocolClient& c) { return Beats(c.Record()).size(); }

// n counts all matching blocks on record, not just new ones. A caller that needs fresh blocks adds
// the count it took earlier.
bool WaitBlocks(ProtocolClient& c, uint32_t code, size_t n, std::vector<ClientRec>* rec = nullptr) {
    return c.WaitFor([&](const std::vector<ClientRec>& r) { return Blocks(r, code).size() >= n; }, 10000, rec);
}
// pred gets the whole list of beats so far, so a test for the current level looks at back().
bool WaitBeats(ProtocolClient& c, const std::function<bool(const std::vector<int>&)>& pred,
               std::vector<ClientRec>* rec = nullptr, DWORD timeoutMs = 10000) {
    return c.WaitFor([&](const std::vector<ClientRec>& r) { return pred(Beats(r)); }, timeoutMs, rec);
}

// Spectrum data for request 0: each band from p[2i+1] and p[2i+2].
struct SpectrumData {
    Bytes data = Bytes(160, 127);
    SpectrumData(const std::vector<std::pair<int, int>>& pairs) {
        // pairs needs at least 38 entries; the last one fills data[75] and data[76]. The 99 here
        // and the 127s left from data[77] on would turn up as wrong levels if a band read outside
        // its pair.
        data[0] = 99;
        for (size_t i = 0; i < 38; ++i) {
            data[2 * i + 1] = pairs[i].first;
            data[2 * i + 2] = pairs[i].second;
        }
    }
};

TEST_F(VisTest, SpectrumBandsFromPairsOfTheSpectrumData) {
    ASSERT_NO_FATAL_FAILURE(StartAll());
    std::vector<std::pair<int, int>> pairs = {{-5, 100}, {5, 100}, {100, 5}, {-3, -1}};
    // The first four pairs cover the cases of the rule: -5 stays although 100 follows, 100 wins
    // from either place, and -3 stays although -1 is larger.
    Bytes expected = {-5, 100, 100, -3};
    for (int i = 4; i < 38; ++i) {
        pairs.push_back({i, 40 - i});
        // The larger value moves from the second byte to the first along the bands: i = 4 gives
        // 36, i = 20 has 20 in both, i = 37 gives 37.
        expected.push_back(i > 40 - i ? i : 40 - i);
    }
    SpectrumData sd(pairs);
    ASSERT_TRUE(winamp.SetAnalyser(0, I8(sd.data)));
    ASSERT_TRUE(winamp.SetAnalyser(1, I8(Bytes(160, 1))));  // the wrong data, if asked for
    ASSERT_TRUE(winamp.SetState({{wa::ST_PLAY_STATE, 1}}));
    ASSERT_NO_FATAL_FAILURE(Connect(a));
    // Cleared before the request, so that the log holds the first tick from its beginning; a clear
    // in the middle of a tick could separate a "set" from its "104".
    winamp.ClearLog();
    Request(kv::ISD_SPECTRUM);
    std::vector<ClientRec> rec;
    ASSERT_TRUE(WaitBlocks(a, kv::ISD_SPECTRUM, 3, &rec));
    for (const Bytes& b : Blocks(rec, kv::ISD_SPECTRUM))
        EXPECT_EQ(expected, b);

    // Each tick asks whether Winamp plays, selects the spectrum, then reads it.
    S ticks;
    // Only the three steps of a tick are kept, so that k - 1 and k + 1 below are neighbouring
    // steps even when other messages came in between.
    for (const wa::LogEntry& e : winamp.Log()) {
        if (e.msg == wa::PSEUDO_SA_SET_REQUEST) ticks.push_back("set " + std::to_string(e.wParam));
        if (e.msg == wa::PSEUDO_SA_GET) ticks.push_back("get");
        if (e.msg == WM_USER && e.lParam == 104 && !(e.flags & wa::LOG_SENT)) ticks.push_back("104");
    }
    size_t sets = 0;
    for (size_t k = 0; k < ticks.size(); ++k) {
        // rfind from position 0 can match only at the start, which makes this a prefix test.
        if (ticks[k].rfind("set", 0) != 0) continue;
        ++sets;
        EXPECT_EQ("set 0", ticks[k]);
        EXPECT_TRUE(k > 0 && ticks[k - 1] == "104") << "no play-state request before tick " << sets;
        EXPECT_TRUE(k + 1 < ticks.size() && ticks[k + 1] == "get") << "no read after tick " << sets;
    }
    EXPECT_GE(sets, 3u);
}

TEST_F(VisTest, SpectrumFallsWhileNotPlayingAndKeepsBeingSent) {
    ASSERT_NO_FATAL_FAILURE(StartAll());
    std::vector<std::pair<int, int>> pairs = {{3, 3}, {0, 0}, {-2, 50}};
    for (int i = 3; i < 38; ++i)
        pairs.push_back({i % 5, 0});
    SpectrumData sd(pairs);
    // The levels expected while playing: {-2, 50} yields -2 because its first byte is negative,
    // and {i % 5, 0} yields i % 5, so no band is above 4.
    Bytes b0 = {3, 0, -2};
    for (int i = 3; i < 38; ++i)
        b0.push_back(i % 5);
    ASSERT_TRUE(winamp.SetAnalyser(0, I8(sd.data)));
    ASSERT_TRUE(winamp.SetState({{wa::ST_PLAY_STATE, 1}}));
    ASSERT_NO_FATAL_FAILURE(Connect(a));
    Request(kv::ISD_SPECTRUM);
    ASSERT_TRUE(WaitBlocks(a, kv::ISD_SPECTRUM, 2));
    ASSERT_TRUE(winamp.SetState({{wa::ST_PLAY_STATE, 0}}));
    size_t before = CountBlocks(a, kv::ISD_SPECTRUM);
    std::vector<ClientRec> rec;
    // Four falling steps take the highest level, 4, to the floor; the rest of the eight further
    // blocks show that the floor is still sent.
    ASSERT_TRUE(WaitBlocks(a, kv::ISD_SPECTRUM, before + 8, &rec));

    // b0 while playing, then one step down per tick to the floor, which is sent on.
    std::vector<Bytes> blocks = Blocks(rec, kv::ISD_SPECTRUM);
    size_t i = 0;
    // How many blocks arrive before the stop depends on timing, so the leading run of b0 is
    // skipped rather than counted exactly.
    while (i < blocks.size() && blocks[i] == b0)
        ++i;
    ASSERT_GE(i, 2u);
    Bytes want = b0;
    for (; i < blocks.size(); ++i) {
        // want is carried from block to block, so a tick that fell by two, or not at all above the
        // floor, fails here.
        want = Decay(want);
        EXPECT_EQ(want, blocks[i]) << "block " << i;
    }
    EXPECT_EQ(Decay(want), want) << "the floor was not reached";
    const Bytes floor = {0, 0, -2};
    EXPECT_EQ(floor, Bytes(want.begin(), want.begin() + 3));
}

TEST_F(VisTest, BeatLevelFromEightBytesThenFallingByOnePerTick) {
    ASSERT_NO_FATAL_FAILURE(StartAll());
    Bytes wave(160, 0);
    wave[1] = -100;  // not looked at
    // -128 is the edge case: its absolute value 128 does not fit a signed byte, yet must arrive as
    // 128. The eight values go to wave[2] to wave[9].
    const int loud[8] = {3, -128, 7, 0, 0, 0, 0, 0};
    for (int k = 0; k < 8; ++k)
        wave[2 + k] = loud[k];
    wave[10] = 100;  // not looked at
    ASSERT_TRUE(winamp.SetAnalyser(1, I8(wave)));
    ASSERT_TRUE(winamp.SetAnalyser(0, I8(Bytes(160, 120))));  // the wrong data, if asked for
    ASSERT_TRUE(winamp.SetState({{wa::ST_PLAY_STATE, 1}}));
    ASSERT_NO_FATAL_FAILURE(Connect(a));
    Request(kv::ISD_BEAT);
    ASSERT_TRUE(WaitBeats(a, [](const std::vector<int>& b) { return b.size() >= 3; }));

    const int soft[8] = {3, -40, 7, 0, 0, 0, 0, 5};
    for (int k = 0; k < 8; ++k)
        wave[2 + k] = soft[k];
    ASSERT_TRUE(winamp.SetAnalyser(1, I8(wave)));
    // Two beats of 40 at the end show that the new data has taken over, and they secure the count
    // of at least two checked below.
    ASSERT_TRUE(WaitBeats(
        a, [](const std::vector<int>& b) { return b.size() >= 3 && b.back() == 40 && b[b.size() - 2] == 40; }));
    // A real stop command is used instead of SetState, because the last check also expects the
    // button event and value that the command causes.
    winamp.SendToMain(WM_COMMAND, 40047, 0);  // stop
    std::vector<ClientRec> rec;
    // The fall from 40 takes 40 ticks, hence the longer limit.
    ASSERT_TRUE(WaitBeats(
        a, [](const std::vector<int>& b) { return !b.empty() && b.back() == 0; }, &rec, 20000));
    // Leaves time for further ticks, which must stay silent once the level is 0.
    kvtest::PumpFor(500);
    std::vector<int> beats = Beats(a.Record());

    // 128 while loud, 40 while soft, then 39 down to 0 once each, then nothing.
    size_t i = 0;
    while (i < beats.size() && beats[i] == 128)
        ++i;
    EXPECT_GE(i, 3u);
    size_t j = i;
    while (j < beats.size() && beats[j] == 40)
        ++j;
    EXPECT_GE(j - i, 2u);
    std::vector<int> fall(beats.begin() + j, beats.end()), expected;
    for (int v = 39; v >= 0; --v)
        expected.push_back(v);
    EXPECT_EQ(expected, fall);
    // The stop's event and value are the only other records.
    EXPECT_EQ((S{Event(kv::ISE_STOP, 0), Value(kv::ISV_BUTTON_USED, 0)}),
              Filter(a.Record(), [](const ClientRec& r) { return !IsValue(r, kv::ISD_BEAT); }));
}

TEST_F(VisTest, AnalyserBlocksWhilePlayingAndTheirRestFallsAsSpectrum) {
    ASSERT_NO_FATAL_FAILURE(StartAll());
    Bytes wave(160);
    // The cast wraps, so the wave covers both signs: byte 0 is -128, byte 36 is 124 and byte 37 is
    // -125. Neighbouring bytes differ, so a shifted copy would be noticed.
    for (int i = 0; i < 160; ++i)
        wave[i] = static_cast<int8_t>(i * 7 - 128);
    ASSERT_TRUE(winamp.SetAnalyser(1, I8(wave)));
    ASSERT_TRUE(winamp.SetAnalyser(0, I8(Bytes(160, 5))));
    ASSERT_TRUE(winamp.SetState({{wa::ST_PLAY_STATE, 1}}));
    ASSERT_NO_FATAL_FAILURE(Connect(a));
    Request(kv::ISD_ANALYSER);
    std::vector<ClientRec> rec;
    ASSERT_TRUE(WaitBlocks(a, kv::ISD_ANALYSER, 3, &rec));
    for (const Bytes& b : Blocks(rec, kv::ISD_ANALYSER))
        EXPECT_EQ(wave, b);

    // Paused: nothing.
    ASSERT_TRUE(winamp.SetState({{wa::ST_PLAY_STATE, 3}}));
    ASSERT_TRUE(winamp.Ping());
    // While paused, the analyser mode neither sends nor lowers its levels, so the last wave
    // remains for the spectrum step below.
    size_t n = CountBlocks(a, kv::ISD_ANALYSER);
    kvtest::PumpFor(500);
    EXPECT_EQ(n, CountBlocks(a, kv::ISD_ANALYSER));

    // Spectrum while paused falls from the analyser block's first 38 bytes.
    Request(kv::ISD_SPECTRUM);
    ASSERT_TRUE(WaitBlocks(a, kv::ISD_SPECTRUM, 3, &rec));
    std::vector<Bytes> blocks = Blocks(rec, kv::ISD_SPECTRUM);
    Bytes want(wave.begin(), wave.begin() + 38);
    // A tick lowers the levels before it sends them, so even the first block is one step below the
    // wave: byte 19, which is 5, arrives as 4, 3 and 2.
    for (size_t i = 0; i < 3; ++i) {
        want = Decay(want);
        EXPECT_EQ(want, blocks[i]) << "block " << i;
    }
}

TEST_F(VisTest, WithoutAnalyserFunctionsNoModeCanBeSelected) {
    ASSERT_NO_FATAL_FAILURE(StartAll({"--no-init"}));
    // ANALYSER_NONE is set ahead of CALL_INIT, so the plug-in starts with no analyser functions to
    // be had.
    ASSERT_TRUE(winamp.SetState({{wa::ST_ANALYSER_MODE, wa::ANALYSER_NONE}, {wa::ST_PLAY_STATE, 1}}));
    ASSERT_TRUE(winamp.Call(wa::CALL_INIT));
    ASSERT_NO_FATAL_FAILURE(AwaitHello());
    ASSERT_NO_FATAL_FAILURE(Connect(a));
    // Idle is among the codes because, without the functions, SetVisMode refuses every mode except
    // VIS_OFF.
    for (uint32_t code : {kv::ISD_SPECTRUM, kv::ISD_BEAT, kv::ISD_ANALYSER, kv::ISD_VIS_IDLE})
        Request(code);
    kvtest::PumpFor(600);
    EXPECT_EQ(S{}, Settled());
    EXPECT_EQ(0, winamp.Report().saGetCalls);
}

TEST_F(VisTest, NullAnalyserDataSkipsTicksUntilDataComes) {
    ASSERT_NO_FATAL_FAILURE(StartAll());
    // Unlike ANALYSER_NONE, this mode does provide the functions; only their data is null, so the
    // request is accepted and the timer runs.
    ASSERT_TRUE(winamp.SetState({{wa::ST_ANALYSER_MODE, wa::ANALYSER_NULL_DATA}, {wa::ST_PLAY_STATE, 1}}));
    ASSERT_NO_FATAL_FAILURE(Connect(a));
    Request(kv::ISD_ANALYSER);
    kvtest::PumpFor(500);
    EXPECT_EQ(S{}, Settled());
    EXPECT_GT(winamp.Report().saGetCalls, 3);  // the ticks run and ask
    // No second request is made: the mode and timer must have outlived the ticks without data.
    ASSERT_TRUE(winamp.SetState({{wa::ST_ANALYSER_MODE, wa::ANALYSER_FUNCTIONS}}));
    EXPECT_TRUE(WaitBlocks(a, kv::ISD_ANALYSER, 2));
}

TEST_F(VisTest, VisIdleSendsAndAsksNothingUntilAModeIsChosenAgain) {
    ASSERT_NO_FATAL_FAILURE(StartAll());
    ASSERT_TRUE(winamp.SetState({{wa::ST_PLAY_STATE, 1}}));
    ASSERT_NO_FATAL_FAILURE(Connect(a));
    Request(kv::ISD_SPECTRUM);
    ASSERT_TRUE(WaitBlocks(a, kv::ISD_SPECTRUM, 2));
    Request(kv::ISD_VIS_IDLE);
    ASSERT_TRUE(winamp.Ping());
    // The count and the cleared log are the baseline for idle, so they come after the idle
    // request.
    size_t n = CountBlocks(a, kv::ISD_SPECTRUM);
    winamp.ClearLog();
    kvtest::PumpFor(500);
    EXPECT_EQ(n, CountBlocks(a, kv::ISD_SPECTRUM));
    EXPECT_EQ(0u, CountPseudo(winamp.Log()));
    Request(kv::ISD_SPECTRUM);
    // The n earlier blocks are still on record, so n + 2 asks for two new ones.
    EXPECT_TRUE(WaitBlocks(a, kv::ISD_SPECTRUM, n + 2));
}

TEST_F(VisTest, DisconnectEndsTheModeANewClientMustAskAgain) {
    ASSERT_NO_FATAL_FAILURE(StartAll());
    ASSERT_TRUE(winamp.SetAnalyser(1, I8(Bytes(160, 9))));
    ASSERT_TRUE(winamp.SetState({{wa::ST_PLAY_STATE, 1}}));
    ASSERT_NO_FATAL_FAILURE(Connect(a));
    Request(kv::ISD_BEAT);
    ASSERT_TRUE(WaitBeats(a, [](const std::vector<int>& b) { return b.size() >= 2; }));
    EXPECT_EQ(1, a.Disconnect(server));

    ProtocolClient b;
    ASSERT_TRUE(b.Start());
    ASSERT_NO_FATAL_FAILURE(Connect(b));
    // Cleared once the new client is connected, so the zero count below covers only its own time
    // without a request.
    winamp.ClearLog();
    kvtest::PumpFor(600);
    EXPECT_EQ(S{}, Settled(b));
    EXPECT_EQ(0u, CountPseudo(winamp.Log()));
    Request(kv::ISD_BEAT);
    // The bytes are all 9, so a last beat of 9 is a level read from live data.
    EXPECT_TRUE(WaitBeats(b, [](const std::vector<int>& v) { return v.size() >= 2 && v.back() == 9; }));
}

TEST_F(VisTest, ANewClientInheritsTheModeAndAnyWindowsRequestCounts) {
    ASSERT_NO_FATAL_FAILURE(StartAll());
    ASSERT_TRUE(winamp.SetAnalyser(1, I8(Bytes(160, 9))));
    ASSERT_TRUE(winamp.SetState({{wa::ST_PLAY_STATE, 1}}));
    ASSERT_NO_FATAL_FAILURE(Connect(a));
    Request(kv::ISD_BEAT);
    ASSERT_TRUE(WaitBeats(a, [](const std::vector<int>& b) { return b.size() >= 2; }));

    // Connect with 0 keeps the mode: the ticks go on asking Winamp.
    PostToServer(kv::ISC_CONNECT, 0);
    ASSERT_TRUE(winamp.Ping());
    // Entries from before the connect message must go, or old ticks would satisfy the check below.
    winamp.ClearLog();
    kvtest::PumpFor(300);
    EXPECT_GT(CountPseudo(winamp.Log()), 0u);

    // A new client gets the beat without asking.
    ProtocolClient b;
    ASSERT_TRUE(b.Start());
    ASSERT_NO_FATAL_FAILURE(Connect(b));
    EXPECT_TRUE(WaitBeats(b, [](const std::vector<int>& v) { return v.size() >= 2; }));

    // The replaced client's ISD_VIS_OFF switches it off for the new one.
    a.Request(server, kv::ISD_VIS_OFF);
    ASSERT_TRUE(winamp.Ping());
    // Beats already received stay on record, so the check compares counts instead of expecting
    // none.
    size_t n = CountBeats(b);
    kvtest::PumpFor(500);
    EXPECT_EQ(n, CountBeats(b));
}

}  // namespace
}  // namespace wt
