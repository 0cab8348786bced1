// The player's events, and the poll tick's position reports and liveness check.
#include <cmath>

#include "wmp-infoserver/tests/wine/fixture.h"

namespace wmpt {
namespace {

using EventsTest = WmpdeckTest;

// rfind with a start of 0 can match only at the very beginning, so this is a prefix test. It also
// accepts a report with a trailing " sent".
bool IsPosition(const std::string& line) { return line.rfind("POSITION", 0) == 0; }

// The next n position reports of the poll tick; the record is read from
// `*seen` on and never cleared, so that nothing arriving meanwhile is lost.
Lines Positions(ProtocolClient& c, size_t* seen, size_t n, DWORD timeoutMs = 3000) {
    // Returns what arrived by the timeout, even when that is fewer than n, so a call that should
    // give an empty list is a check for silence. It may hold more than n if several reports turn
    // up in one look at the record.
    Lines got;
    kvtest::PumpUntil(
        [&] {
            const std::vector<ClientRec> rec = c.Record();
            // Moves past messages of other kinds too. Take must not be mixed with this helper on
            // one `seen`: it clears the record, and `seen` would then stand beyond the new
            // messages.
            for (size_t i = *seen; i < rec.size(); ++i)
                if (IsPosition(Describe(rec[i]))) got.push_back(Describe(rec[i]));
            *seen = rec.size();
            return got.size() >= n;
        },
        timeoutMs);
    return got;
}

TEST_F(EventsTest, OpenStateMediaOpenSendsTheTextsAndTheStatusOthersNothing) {
    ASSERT_NO_FATAL_FAILURE(Start());
    first.Sink()->OpenStateChange(13);  // no client yet
    EXPECT_EQ(Lines{}, Take());
    ASSERT_NO_FATAL_FAILURE(Connect());
    first.script->playState = wmppsPaused;  // keeps the tick quiet
    // Neighbours of 13, zero and a negative value, each checked alone because Take empties the
    // record.
    for (LONG state : {0, 12, 14, -1}) {
        first.Sink()->OpenStateChange(state);
        EXPECT_EQ(Lines{}, Take()) << state;
    }
    first.Sink()->OpenStateChange(13);
    // The comparison includes the order: title, file URL, artist, album, then the status.
    Lines expected = MediaTexts();
    std::vector<int32_t> paused = DefaultStatus();
    // Field 7 is the play state, 1 in the default status; the script above says paused, so the
    // expected status has to follow it.
    paused[7] = kv::PLAY_PAUSED;
    expected.push_back(Status(paused));
    EXPECT_EQ(expected, Take());
}

TEST_F(EventsTest, PlayStateChangesPostTheirNoticeWithOrWithoutACore) {
    ASSERT_NO_FATAL_FAILURE(Start());
    first.Sink()->PlayStateChange(wmppsPlaying);  // no client yet
    EXPECT_EQ(Lines{}, Take());
    ASSERT_NO_FATAL_FAILURE(Connect());
    // A player that is not playing gives no position reports, so each Take below holds notices
    // alone.
    first.script->playState = wmppsStopped;
    const struct {
        LONG state;
        Lines expected;
    } cases[] = {
        {1, {Event(kv::ISE_STOP)}},
        {2, {Event(kv::ISE_PAUSE)}},
        {3, {Event(kv::ISE_PLAY)}},
        {4, {Event(kv::ISE_PLAY)}},
        {5, {Event(kv::ISE_PLAY)}},
        {6, {Event(kv::ISE_PLAY)}},
        {7, {Event(kv::ISE_PAUSE)}},
        {8, {Event(kv::ISE_STOP)}},
        {9, {Event(kv::ISE_PLAY)}},
        {10, {Event(kv::ISE_STOP)}},
        {11, {Event(kv::ISE_PLAY)}},
        {0, {}},
        {12, {}},
        {-1, {}},
    };
    for (const auto& c : cases) {
        first.Sink()->PlayStateChange(c.state);
        EXPECT_EQ(c.expected, Take()) << c.state;
    }
    // Buffering then playing: two notices.
    first.Sink()->PlayStateChange(6);
    // The second notice equals the first and is still sent: repeated codes are not merged.
    first.Sink()->PlayStateChange(3);
    EXPECT_EQ((Lines{Event(kv::ISE_PLAY), Event(kv::ISE_PLAY)}), Take());

    kv::ComPtr<IWMPEvents> events;
    // Asks the object itself for its event interface, so that the call after SetCore(nullptr) does
    // not depend on the pointer the core was given.
    ASSERT_EQ(S_OK, first.ui.As(events));
    ASSERT_EQ(S_OK, first.ui->SetCore(nullptr));
    events->PlayStateChange(2);
    EXPECT_EQ(Lines{Event(kv::ISE_PAUSE)}, Take());
}

TEST_F(EventsTest, PositionChangePostsThePlayersPositionNow) {
    ASSERT_NO_FATAL_FAILURE(Start());
    first.Sink()->PositionChange(10.0, 20.0);  // no client yet
    EXPECT_EQ(Lines{}, Take());
    ASSERT_NO_FATAL_FAILURE(Connect());
    first.script->playState = wmppsPaused;  // keeps the tick quiet
    first.script->position = 31.6;
    first.Sink()->PositionChange(10.0, 20.0);
    // The fraction is cut off, not rounded: 31.6 goes out as 31. The event's own arguments, 10 and
    // 20, play no part.
    EXPECT_EQ(Lines{Position(31)}, Take());
    first.script->position = std::nan("");
    first.Sink()->PositionChange(10.0, 20.0);
    // Not a number is sent as 0, whereas the failed read below sends nothing at all.
    EXPECT_EQ(Lines{Position(0)}, Take());
    first.script->results["get_currentPosition"] = E_FAIL;
    first.Sink()->PositionChange(10.0, 20.0);
    EXPECT_EQ(Lines{}, Take());
    first.script->results.clear();
    // The other way a read can come to nothing: no controls object to ask for the position.
    first.script->nulls.insert("get_controls");
    first.Sink()->PositionChange(10.0, 20.0);
    EXPECT_EQ(Lines{}, Take());
    EXPECT_EQ(0, first.script->liveObjects);

    kv::ComPtr<IWMPEvents> events;
    ASSERT_EQ(S_OK, first.ui.As(events));
    ASSERT_EQ(S_OK, first.ui->SetCore(nullptr));
    events->PositionChange(10.0, 20.0);
    // Without a core there is no position to read, so nothing is posted; a play state notice needs
    // only the event's argument and still goes out.
    EXPECT_EQ(Lines{}, Take());
}

TEST_F(EventsTest, TheOtherEventsDoNothing) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(Connect());
    first.script->playState = wmppsStopped;
    // Drops the calls made while attaching and connecting, so the log holds only what happens from
    // here on.
    first.script->log.clear();
    BSTR shuffle = SysAllocString(L"shuffle");
    IWMPEvents* e = first.Sink();
    e->Error();
    e->Buffering(VARIANT_TRUE);
    e->EndOfStream(0);
    e->MediaChange(nullptr);
    e->CurrentItemChange(nullptr);
    e->ModeChange(shuffle, VARIANT_TRUE);
    e->StatusChange();
    e->Warning(1, 2, shuffle);
    e->MarkerHit(3);
    e->CurrentPlaylistChange(wmplcAppend);
    e->MediaError(nullptr);
    e->Click(1, 0, 10, 10);
    e->KeyDown(65, 0);
    e->KeyPress(65);
    e->MouseMove(0, 0, 1, 1);
    e->PlayerReconnect();
    // The caller owns the string through both calls that take it and frees it afterwards.
    SysFreeString(shuffle);
    EXPECT_EQ(Lines{}, Take());
    Lines reads;
    // A tick may run while Take handles the queue, and its look at the play state is expected.
    // Anything else in the log would come from one of the events.
    for (const std::string& call : first.script->log)
        if (call != "get_playState") reads.push_back(call);  // the tick's
    EXPECT_EQ(Lines{}, reads);
}

TEST_F(EventsTest, PollTickReportsThePositionWhilePlayingOnceOnPauseOrStop) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(Connect());
    Script& s = *first.script;
    // Connect ended with a cleared record, so reading starts at 0.
    size_t seen = 0;
    s.position = 12.3;
    EXPECT_EQ(Lines{Position(12)}, Positions(client, &seen, 1));
    s.position = 12.8;
    // 12.3 and 12.8 both go out as 12, yet the second is reported: movement is judged on the exact
    // position, not on the whole seconds sent.
    EXPECT_EQ(Lines{Position(12)}, Positions(client, &seen, 1));
    s.position = 13.6;
    EXPECT_EQ(Lines{Position(13)}, Positions(client, &seen, 1));
    s.playState = wmppsPaused;
    s.position = 14.2;
    // The pause repeats the last position reported while playing, 13, and not the 14.2 the player
    // holds now.
    EXPECT_EQ(Lines{Position(13)}, Positions(client, &seen, 1));
    // A wait for silence proves something only if it spans a tick, so keep this timeout longer
    // than the tick's period.
    EXPECT_EQ(Lines{}, Positions(client, &seen, 1, 1200));  // then silence

    // A position that does not move reports nothing more.
    s.playState = wmppsPlaying;
    s.position = 20.0;
    EXPECT_EQ(Lines{Position(20)}, Positions(client, &seen, 1));
    EXPECT_EQ(Lines{}, Positions(client, &seen, 1, 1200));
    s.playState = wmppsStopped;
    // Stopping reports 0 whatever the player's position, here still 20.0.
    EXPECT_EQ(Lines{Position(0)}, Positions(client, &seen, 1));
    EXPECT_EQ(Lines{}, Positions(client, &seen, 1, 1200));

    // An unreadable position reports nothing; an unreadable state counts as stopped.
    s.playState = wmppsPlaying;
    s.position = 30.5;
    EXPECT_EQ(Lines{Position(30)}, Positions(client, &seen, 1));
    s.results["get_currentPosition"] = E_FAIL;
    EXPECT_EQ(Lines{}, Positions(client, &seen, 1, 1200));
    s.results["get_playState"] = E_FAIL;
    // With the position still unreadable, the 0 can only come from the stop rule.
    EXPECT_EQ(Lines{Position(0)}, Positions(client, &seen, 1));

    // Any success code counts: S_FALSE while paused after playing.
    s.results.clear();
    s.position = 40.9;
    EXPECT_EQ(Lines{Position(40)}, Positions(client, &seen, 1));
    s.playState = wmppsPaused;
    s.results["get_playState"] = S_FALSE;
    // Were S_FALSE taken for a failure, the state would count as stopped and the report would be 0
    // instead of 40.
    EXPECT_EQ(Lines{Position(40)}, Positions(client, &seen, 1));

    // A position that is not a number goes out as 0 on every tick.
    s.results.clear();
    s.playState = wmppsPlaying;
    s.position = std::nan("");
    // NaN compares unequal even to itself, so it passes for a moved position each time, unlike the
    // steady 20.0 above.
    EXPECT_EQ((Lines{Position(0), Position(0)}), Positions(client, &seen, 2));
    EXPECT_EQ(0, s.liveObjects);  // every tick released what it read
}

TEST_F(EventsTest, AClientWhoseWindowIsGoneIsForgottenOnTheNextTick) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(Connect());
    first.script->playState = wmppsPaused;
    ASSERT_TRUE(client.DestroyProtocolWindow());
    // Long enough for a tick to run and notice that the window is gone.
    kvtest::PumpFor(1200);
    // Forgotten: the ticks no longer read the player, requests go nowhere.
    first.script->log.clear();
    kvtest::PumpFor(1200);
    // Even the play state is not read, which a tick does for a connected client, so the log must
    // be wholly empty.
    EXPECT_EQ(Lines{}, first.script->log);
    // A new window alone does not restore the connection: the request gets no answer until Connect
    // has run again.
    HWND again = client.NewProtocolWindow();
    ASSERT_NE(nullptr, again);
    Request(kv::ISD_TITLE);
    EXPECT_EQ(Lines{}, Take());
    ASSERT_NO_FATAL_FAILURE(Connect());
    Request(kv::ISD_TITLE);
    EXPECT_EQ(5u, Take().size());
}

}  // namespace
}  // namespace wmpt
