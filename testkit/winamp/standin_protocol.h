// Control channel of the stand-in Winamp (winamp.exe in the build tree's bin/).
//
// Winamp.exe [--plugin PATH]... [--no-init] [--parent-none] [--report HWND]
//   Registers "Winamp v1.x", creates the (hidden) main window and, on that
//   window's thread, loads each plug-in, writes the descriptor's parent window
//   and instance fields and calls init. Without --plugin it loads every
//   plugins\gen_*.dll beside the program, as Winamp does. WM_CLOSE to the main
//   window calls quit and ends the program. With --report the stand-in sends
//   REPLY_READY to that window once it is up. A fault ends the process with
//   the exception code as its exit code (no debugger is started).
//
// Tests script it through its control window (class CONTROL_CLASS, a
// message-only window of the same thread) with WM_COPYDATA: dwData is a
// command, the payload starts with the window that gets the replies (0 for
// none), then the command's arguments (wire.h). The SendMessage result is the
// command's result. Replies come back as WM_COPYDATA with a REPLY_ code.
// Plug-in calls (init, config, quit) run later on the main loop, so a test can
// close a message box they open; REPLY_CALL_DONE reports their end.
//
// The main window keeps a scripted player state, answers Winamp's WM_USER
// requests from it, changes it on the transport and toggle commands, and logs
// every message it receives (LogEntry).
#pragma once
#include <cstdint>
#include <string>

#include "testkit/winamp/wire.h"

namespace kvtest {
namespace winamp {

constexpr const char MAIN_CLASS[] = "Winamp v1.x";
constexpr const char CONTROL_CLASS[] = "KvWinampStandinControl";

// The control's private messages of the plug-in, seen in the thread's queue.
constexpr uint32_t WM_CTRL_FIRST = 0x0464;
constexpr uint32_t WM_CTRL_LAST = 0x0465;

// Posted to the control window: wParam = reply window, lParam = a token;
// answered with REPLY_PING once every message posted before it was handled.
constexpr uint32_t WM_STANDIN_PING = 0x8000 + 0x101;

enum Command : uint32_t {
    CMD_LOAD = 1,          // str path; result 1 when loaded (one plug-in at a time)
    CMD_CALL = 2,          // u32 Call; result 1 when scheduled; REPLY_CALL_DONE follows
    CMD_UNLOAD = 3,        // FreeLibrary of the plug-in
    CMD_SET_STATE = 4,     // u32 n, n x (u32 StateField, i32 value)
    CMD_SET_PLAYLIST = 5,  // u32 n, n x Entry (see EncodeEntry); replaces the list
    CMD_SET_ANALYSER = 6,  // u32 0 spectrum / 1 wave data, bytes (up to ANALYSER_BYTES)
    CMD_SEND =
        7,  // u32 msg, i32 wParam, i32 lParam, u32 post: to the main window from its own thread; result: the answer
    CMD_GET_REPORT = 8,  // REPLY_REPORT with a Report
    CMD_GET_LOG = 9,     // u32 first; REPLY_LOG: u32 total, u32 first, u32 count, count x LogEntry
    CMD_CLEAR_LOG = 10,
    CMD_SUBCLASS = 11,      // u32 1 install a second subclass on top of the main window, 0 remove it
    CMD_BENCH_TICKS = 12,   // u32 server window, u32 timer id, u32 n: n WM_TIMER sent straight to it; REPLY_BENCH
    CMD_EXIT = 13,          // as WM_CLOSE: quit the initialised plug-ins, end the loop, unload them, exit 0
    CMD_SET_ENTRY = 14,     // u32 index, Entry: replaces one playlist entry
    CMD_SET_LOGGING = 15,   // u32 0 off / 1 on
    CMD_CHANGE_TITLE = 16,  // str: the current entry's title (and its TITLE tag, if it has one) becomes it, then
                            // Winamp's title notification (WM_USER 603, wParam 0) goes to the main window
};

enum Call : uint32_t { CALL_INIT = 1, CALL_CONFIG = 2, CALL_QUIT = 3 };

enum Reply : uint32_t {
    REPLY_READY = 0x1001,      // ReadyInfo
    REPLY_CALL_DONE = 0x1002,  // CallDone
    REPLY_REPORT = 0x1003,
    REPLY_LOG = 0x1004,
    REPLY_PING = 0x1005,   // u32 token
    REPLY_BENCH = 0x1006,  // BenchResult
};

// Scripted player state: the fields of PlayerState as 32-bit slots.
enum StateField : uint32_t {
    ST_PLAY_STATE = 0,  // answer of 104
    ST_POSITION_MS,     // answer of 105/0
    ST_LENGTH_SEC,      // answer of 105/1
    ST_VOLUME,          // answer of 122/-666 (Winamp's 0..255; kept as set)
    ST_SHUFFLE,         // answer of 250
    ST_REPEAT,          // answer of 251
    ST_LIST_POS,        // answer of 125
    ST_SAMPLE_RATE,     // answer of 126/0
    ST_BIT_RATE,        // answer of 126/1
    ST_CHANNELS,        // answer of 126/2
    ST_ANALYSER_MODE,   // AnalyserMode
    ST_TAG_MODE,        // TagMode
    ST_VOLUME_STEP,     // change per 40058/40059
    ST_LIST_LENGTH,     // answer of 124; -1: the playlist's size
    ST_FIELD_COUNT
};

enum AnalyserMode : int32_t {
    ANALYSER_FUNCTIONS = 0,  // 800 hands out both functions
    ANALYSER_NONE = 1,       // 800 answers 0
    ANALYSER_NULL_DATA = 2,  // the get function returns null
};

enum TagMode : int32_t {
    TAG_NORMAL = 0,        // 290 writes min(len, BufferSize) bytes and a NUL
    TAG_UNTERMINATED = 1,  // 290 writes min(len, BufferSize) bytes and no NUL
};

struct PlayerState {
    int32_t field[ST_FIELD_COUNT];
};

// Entry flags.
enum EntryFlags : uint32_t {
    ENTRY_FILE_NULL = 1,       // 211 answers 0
    ENTRY_TITLE_NULL = 2,      // 212 answers 0
    ENTRY_HAS_TITLE_TAG = 4,   // 290 "TITLE" answers 1 with tagTitle
    ENTRY_HAS_ARTIST_TAG = 8,  // 290 "ARTIST"
    ENTRY_HAS_ALBUM_TAG = 16,  // 290 "ALBUM"
};

// One playlist entry: what 211, 212 and 290 answer for it.
struct Entry {
    std::string file;
    std::string title;
    std::string tagTitle;
    std::string tagArtist;
    std::string tagAlbum;
    uint32_t flags = 0;
};

inline void EncodeEntry(wire::Writer& w, const Entry& e) {
    w.Str(e.file).Str(e.title).Str(e.tagTitle).Str(e.tagArtist).Str(e.tagAlbum).U32(e.flags);
}

inline bool DecodeEntry(wire::Reader& r, Entry* e) {
    e->file = r.Str();
    e->title = r.Str();
    e->tagTitle = r.Str();
    e->tagArtist = r.Str();
    e->tagAlbum = r.Str();
    e->flags = r.U32();
    return r.Ok();
}

constexpr uint32_t ANALYSER_BYTES = 160;
constexpr uint32_t MAX_PLAYLIST = 10000;

// Log entry flags.
enum LogFlags : uint32_t {
    LOG_CTRL_PENDING = 1,  // a WM_CTRL_* message was already queued when the main procedure saw this one
    LOG_SENT = 2,          // InSendMessage: sent from another thread, or sent by this thread while it handles
                           // such a message (the plug-in's requests while it handles a test's sent message)
    LOG_TOP = 4,           // seen by the second subclass, before the plug-in's
    LOG_PSEUDO = 8,        // not a message: a call of an analyser function
    LOG_FILE_MATCH = 16,   // 290: FileName was the current entry's file
};

// Pseudo messages in the log.
constexpr uint32_t PSEUDO_SA_SET_REQUEST = 0xFFFF0001;  // wParam: the argument
constexpr uint32_t PSEUDO_SA_GET = 0xFFFF0002;          // result: 1 data given, 0 null

struct LogEntry {
    uint32_t seq;
    uint32_t msg;
    int32_t wParam;
    int32_t lParam;
    int32_t result;
    uint32_t flags;
    int32_t aux;    // 290: BufferSize
    char text[16];  // 290: FieldName (truncated, NUL-terminated)
};
static_assert(sizeof(LogEntry) == 44, "LogEntry layout");

struct ReadyInfo {
    uint32_t mainWnd;
    uint32_t controlWnd;
    uint32_t pid;
};

struct CallDone {
    uint32_t call;
    int32_t result;  // init's result; 0 for the others
    uint32_t elapsedMs;
    int32_t called;  // 0 when no plug-in was loaded
};

struct TickStats {
    uint32_t count;
    uint32_t totalUs;
    uint32_t maxUs;
};

struct Report {
    PlayerState state;
    int32_t listLength;
    uint32_t mainWnd;
    uint32_t controlWnd;
    int32_t loaded;         // a plug-in is loaded
    int32_t getPluginSame;  // winampGetGeneralPurposePlugin gave the same address twice
    int32_t descVersion;
    int32_t parentBefore;    // ParentWindow before the stand-in wrote it
    int32_t instanceBefore;  // Instance before the stand-in wrote it
    int32_t parentWritten;
    int32_t hasInit, hasConfig, hasQuit;
    char description[64];
    int32_t initCalls, configCalls, quitCalls;
    int32_t lastInitResult;
    int32_t configRunning;      // inside the config callback now
    int32_t wndProcIsOriginal;  // the main window's procedure is the stand-in's own
    int32_t wndProcIsTop;       // ... is the second subclass
    int32_t moduleStillMapped;  // the plug-in's file is still mapped after CMD_UNLOAD
    int32_t saSetRequestCalls, saGetCalls, lastSaRequest;
    TickStats visTicks;   // WM_TIMER 9 dispatched to another window of the thread
    TickStats pollTicks;  // WM_TIMER 10
    uint32_t logTotal;
};

struct BenchResult {
    uint32_t count;
    uint32_t totalUs;
    uint32_t minUs;
    uint32_t maxUs;
};

}  // namespace winamp
}  // namespace kvtest
