// Notices pushed unasked: Winamp's commands and notifications as events and
// values (Winamp still seeing each message, after the plug-in's observer),
// and the position reports of the poll tick.
#include "winamp-infoserver/tests/wine/fixture.h"

namespace wt {
namespace {

using NoticesTest = InfoServerTest;
using S = std::vector<std::string>;

TEST_F(NoticesTest, CommandsAndNotificationsMapToEventsAndValues) {
    ASSERT_NO_FATAL_FAILURE(StartAll());
    ASSERT_TRUE(winamp.SetState({{wa::ST_VOLUME, 100}, {wa::ST_VOLUME_STEP, 16}}));
    ASSERT_NO_FATAL_FAILURE(Connect(a));
    const UINT C = WM_COMMAND, U = WM_USER;
    const std::string used = Value(kv::ISV_BUTTON_USED, 0);
    struct Case {
        UINT msg;
        int32_t wParam;
        int32_t lParam;
        S expected;
    } cases[] = {
        {C, 40044, 0, {Event(kv::ISE_PREVIOUS, 0), used}},
        {C, 40045, 0, {Event(kv::ISE_PLAY, 0), used}},
        {C, 40046, 0, {Event(kv::ISE_PAUSE, 0), used}},
        {C, 40047, 0, {Event(kv::ISE_STOP, 0), used}},
        {C, 40048, 0, {Event(kv::ISE_NEXT, 0), used}},
        // The toggles report the state after Winamp toggled it.
        {C, 40022, 0, {Event(kv::ISE_REPEAT, 1), used}},
        {C, 40395, 0, {Event(kv::ISE_REPEAT, 2), used}},
        {C, 40022, 0, {Event(kv::ISE_REPEAT, 0), used}},
        {C, 40395, 0, {used}},
        {C, 40023, 0, {Event(kv::ISE_SHUFFLE, 1), used}},
        {C, 40023, 0, {Event(kv::ISE_SHUFFLE, 0), used}},
        // Volume up and down by 16 from 100: 116 and 100 of 255.
        {C, 40058, 0, {Value(kv::ISV_VOLUME, 45)}},
        {C, 40059, 0, {Value(kv::ISV_VOLUME, 39)}},
        {C, 40045 | 0x10000, 0, {}},
        {C, 40000, 0, {}},
        {U, 200, 122, {Value(kv::ISV_VOLUME, 78)}},
        {U, 0, 122, {Value(kv::ISV_VOLUME, 0)}},
        {U, -666, 122, {}},
        {U, 0, 102, {Value(kv::ISV_PLAY_STARTED, 0)}},
        {U, 2, 603, {Value(kv::ISV_STATUS_CHANGED, 0)}},
        {U, 4, 603, {Value(kv::ISV_INFO_CHANGED, 0)}},
        {U, 1, 603, {}},
        {U, 3, 603, {}},
        {U, 5, 603, {}},
        {U, 0, 3002, {Value(kv::ISV_PLAYLIST_CHANGED, 0)}},
        {U, 0, 104, {}},
        {U, 0, 250, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.msg == C ? "WM_COMMAND " : "WM_USER ") + std::to_string(c.wParam) + " " +
                     std::to_string(c.lParam));
        winamp.ClearLog();
        winamp.SendToMain(c.msg, static_cast<WPARAM>(c.wParam), c.lParam);
        EXPECT_EQ(c.expected, Take());
        // Winamp got the message once, unchanged, after the plug-in's
        // observer had queued its codes (when the message maps to one).
        size_t seen = 0;
        for (const wa::LogEntry& e : winamp.Log()) {
            if (!(e.flags & wa::LOG_SENT) || e.msg != c.msg || e.wParam != c.wParam || e.lParam != c.lParam) continue;
            ++seen;
            EXPECT_EQ(!c.expected.empty(), (e.flags & wa::LOG_CTRL_PENDING) != 0);
        }
        EXPECT_EQ(1u, seen);
    }
}

TEST_F(NoticesTest, ButtonsWithoutAClientSendAndAskNothing) {
    ASSERT_NO_FATAL_FAILURE(StartAll());
    winamp.ClearLog();
    for (WPARAM command : {40044, 40045, 40046, 40047, 40048, 40022, 40023, 40395})
        winamp.SendToMain(WM_COMMAND, command, 0);
    winamp.SendToMain(WM_USER, 2, 603);
    EXPECT_EQ(S{}, Settled());
    EXPECT_EQ(S{}, PluginRequests(winamp.Log()));
}

TEST_F(NoticesTest, PositionReportsOnPlayPauseAndStop) {
    ASSERT_NO_FATAL_FAILURE(StartAll());
    ASSERT_TRUE(winamp.SetState({{wa::ST_PLAY_STATE, 1}, {wa::ST_POSITION_MS, 0}}));
    ASSERT_NO_FATAL_FAILURE(Connect(a));
    auto positions = [&](size_t n) {
        return WaitMatching(
            a, n, [](const ClientRec& r) { return IsValue(r, kv::ISV_POSITION); }, 5000);
    };
    const DWORD twoTicks = 1300;

    kvtest::PumpFor(twoTicks);  // playing at 0 s: nothing
    EXPECT_EQ(S{}, Settled());
    ASSERT_TRUE(winamp.SetState({{wa::ST_POSITION_MS, 10000}}));
    ASSERT_TRUE(positions(1));
    ASSERT_TRUE(winamp.SetState({{wa::ST_POSITION_MS, 10900}}));  // still 10 s
    kvtest::PumpFor(twoTicks);
    ASSERT_TRUE(winamp.SetState({{wa::ST_POSITION_MS, 11000}}));
    ASSERT_TRUE(positions(2));
    ASSERT_TRUE(winamp.SetState({{wa::ST_PLAY_STATE, 3}}));  // pause: the last position once
    ASSERT_TRUE(positions(3));
    kvtest::PumpFor(twoTicks);
    ASSERT_TRUE(winamp.SetState({{wa::ST_PLAY_STATE, 0}}));  // stop after the pause: nothing
    kvtest::PumpFor(twoTicks);
    ASSERT_TRUE(winamp.SetState({{wa::ST_PLAY_STATE, 1}, {wa::ST_POSITION_MS, 5000}}));
    ASSERT_TRUE(positions(4));
    ASSERT_TRUE(winamp.SetState({{wa::ST_PLAY_STATE, 0}}));  // stop straight from playing: 0 once
    ASSERT_TRUE(positions(5));
    kvtest::PumpFor(twoTicks);
    EXPECT_EQ((S{Position(10), Position(11), Position(11), Position(5), Position(0)}), Settled());
}

}  // namespace
}  // namespace wt
