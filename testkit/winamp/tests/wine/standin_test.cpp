// The stand-in Winamp on its own: what it answers, how its state follows
// Winamp's commands, and what it logs. No plug-in is involved.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/infoserver.h"
#include "testkit/winamp/standin_driver.h"

namespace {

using namespace kvtest::winamp;

std::string ReadRemoteText(HANDLE process, LRESULT address) {
    char buf[256] = {};
    SIZE_T got = 0;
    if (!address || !ReadProcessMemory(process, reinterpret_cast<void*>(address), buf, sizeof buf - 1, &got))
        return "<none>";
    return std::string(buf);
}

TEST(StandinWinamp, AnswersRequestsFromItsState) {
    kvtest::WinampStandin w;
    ASSERT_TRUE(w.Start({}));
    Entry a, b;
    a.file = "C:\\a.mp3";
    a.title = "A title";
    b.file = "http://stream";
    b.title = "B title";
    b.flags = ENTRY_TITLE_NULL;
    ASSERT_TRUE(w.SetPlaylist({a, b}));
    ASSERT_TRUE(w.SetState({{ST_PLAY_STATE, 3},
                            {ST_POSITION_MS, 61500},
                            {ST_LENGTH_SEC, -1},
                            {ST_VOLUME, 128},
                            {ST_SHUFFLE, 2},
                            {ST_REPEAT, 1},
                            {ST_LIST_POS, 1},
                            {ST_SAMPLE_RATE, 48},
                            {ST_BIT_RATE, 320},
                            {ST_CHANNELS, 1}}));
    struct Case {
        WPARAM datum;
        LPARAM id;
        LRESULT answer;
    } cases[] = {
        {0, 104, 3}, {0, 105, 61500}, {1, 105, -1}, {static_cast<WPARAM>(-666), 122, 128},
        {0, 124, 2}, {0, 125, 1},     {0, 126, 48}, {1, 126, 320},
        {2, 126, 1}, {0, 250, 2},     {0, 251, 1},  {0, 212 + 1000, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.answer, w.SendToMain(WM_USER, c.datum, c.id)) << "request " << c.id;

    EXPECT_EQ("A title", ReadRemoteText(w.Process().Handle(), w.SendToMain(WM_USER, 0, 212)));
    EXPECT_EQ("http://stream", ReadRemoteText(w.Process().Handle(), w.SendToMain(WM_USER, 1, 211)));
    EXPECT_EQ(0, w.SendToMain(WM_USER, 1, 212));  // ENTRY_TITLE_NULL
    EXPECT_EQ(0, w.SendToMain(WM_USER, 2, 211));  // out of range
    EXPECT_NE(0, w.SendToMain(WM_USER, 0, 800));
    EXPECT_NE(0, w.SendToMain(WM_USER, 1, 800));
    // The playlist still has two entries; a list length of 0 or more replaces its size in the
    // answer to 124.
    ASSERT_TRUE(w.SetState({{ST_ANALYSER_MODE, ANALYSER_NONE}, {ST_LIST_LENGTH, 7}}));
    EXPECT_EQ(0, w.SendToMain(WM_USER, 0, 800));
    EXPECT_EQ(7, w.SendToMain(WM_USER, 0, 124));

    // A volume request with a datum of 0 or more sets the volume.
    w.SendToMain(WM_USER, 77, 122);
    EXPECT_EQ(77, w.SendToMain(WM_USER, static_cast<WPARAM>(-666), 122));

    // A title change renames the current entry and notifies the main window.
    ASSERT_TRUE(w.SetState({{ST_LIST_POS, 0}}));
    // With the log emptied just before the change, the notification is its first entry. The 212
    // request below is logged behind it.
    w.ClearLog();
    ASSERT_TRUE(w.ChangeTitle("New title"));
    EXPECT_EQ("New title", ReadRemoteText(w.Process().Handle(), w.SendToMain(WM_USER, 0, 212)));
    std::vector<LogEntry> log = w.Log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(static_cast<uint32_t>(WM_USER), log[0].msg);
    EXPECT_EQ(603, log[0].lParam);
    EXPECT_EQ(0, log[0].wParam);
}

TEST(StandinWinamp, CommandsChangeTheStateAndEveryMessageIsLogged) {
    kvtest::WinampStandin w;
    ASSERT_TRUE(w.Start({}));
    Entry e;
    ASSERT_TRUE(w.SetPlaylist({e, e, e}));
    ASSERT_TRUE(w.SetState({{ST_VOLUME, 250}, {ST_VOLUME_STEP, 10}, {ST_POSITION_MS, 5000}}));
    ASSERT_TRUE(w.ClearLog());
    // The rows run in order, each on the state the one before left. 40046 pauses (3) and then
    // resumes (1); 40048 moves to 1 and 2 and then stays at 2, the last index of three entries;
    // the volume goes 250 + 10 = 260, held at 255, then 245.
    struct Case {
        WPARAM command;
        StateField field;
        int32_t after;
    } cases[] = {
        {40045, ST_PLAY_STATE, 1}, {40046, ST_PLAY_STATE, 3}, {40046, ST_PLAY_STATE, 1},  {40048, ST_LIST_POS, 1},
        {40048, ST_LIST_POS, 2},   {40048, ST_LIST_POS, 2},   {40044, ST_LIST_POS, 1},    {40022, ST_REPEAT, 1},
        {40022, ST_REPEAT, 0},     {40023, ST_SHUFFLE, 1},    {40058, ST_VOLUME, 255},    {40059, ST_VOLUME, 245},
        {40395, ST_REPEAT, 0},     {40047, ST_PLAY_STATE, 0}, {40047, ST_POSITION_MS, 0}, {102, ST_PLAY_STATE, 0},
    };
    for (const Case& c : cases) {
        w.SendToMain(WM_COMMAND, c.command, 0);
        EXPECT_EQ(c.after, w.Report().state.field[c.field]) << "command " << c.command;
    }
    // As a WM_USER request 102 starts playback, whereas the same number sent as WM_COMMAND in the
    // last row changed nothing.
    w.SendToMain(WM_USER, 0, 102);  // start playback
    EXPECT_EQ(1, w.Report().state.field[ST_PLAY_STATE]);

    std::vector<LogEntry> log = w.Log();
    std::vector<LogEntry> commands;
    for (const LogEntry& l : log)
        if (l.msg == WM_COMMAND) commands.push_back(l);
    ASSERT_EQ(sizeof cases / sizeof cases[0], commands.size());
    for (size_t i = 0; i < commands.size(); ++i) {
        EXPECT_EQ(static_cast<int32_t>(cases[i].command), commands[i].wParam);
        // Equality, not a bit test: the messages came from another process and no WM_CTRL message
        // may have been waiting in the queue.
        EXPECT_EQ(LOG_SENT, commands[i].flags);
    }

    // Posted on the stand-in's own thread, the message is not "sent".
    w.ClearLog();
    // For a posted message the 1 only says that it was queued. The answer to 104 is found in the
    // log entry's result.
    EXPECT_EQ(1, w.SendFromInside(WM_USER, 0, 104, true));
    // The log may be read only after the ping's answer, since the ping is queued behind the posted
    // message.
    ASSERT_TRUE(w.Ping());
    log = w.Log();
    ASSERT_EQ(1u, log.size());
    EXPECT_EQ(104, log[0].lParam);
    EXPECT_EQ(1, log[0].result);
    EXPECT_EQ(0u, log[0].flags);
    EXPECT_TRUE(w.Exit());
}

}  // namespace
