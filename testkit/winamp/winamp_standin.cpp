// The stand-in Winamp: main window "Winamp v1.x" with a scripted player
// state, general-purpose plug-ins loaded and called on its thread, and a
// control window through which tests script it (standin_protocol.h).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "common/guard.h"
#include "common/handle.h"
#include "common/window.h"
#include "testkit/testutil.h"
#include "testkit/winamp/standin_protocol.h"
#include "testkit/winamp/wire.h"

namespace {

using namespace kvtest::winamp;
using kvtest::wire::Reader;
using kvtest::wire::Writer;

constexpr UINT WM_STANDIN_CALL = 0x8000 + 0x102;  // wParam Call, lParam reply window
// Messages past this limit are still counted in g_logTotal but not stored.
constexpr size_t MAX_LOG = 400000;
// Entries per REPLY_LOG: 20000 of 44 bytes make 880000 bytes, so a full log takes 20 replies.
constexpr uint32_t LOG_CHUNK = 20000;

// The plug-in descriptor as Winamp sees it: seven 32-bit fields.
typedef int(__cdecl* InitFn)();
typedef void(__cdecl* VoidFn)();
struct Descriptor {
    int32_t version;
    const char* description;
    InitFn init;
    VoidFn config;
    VoidFn quit;
    HWND parentWindow;
    HINSTANCE instance;
};
// Holds only where pointers and handles have 4 bytes, so this program must be built for 32 bits
// like the plug-ins it loads.
static_assert(sizeof(Descriptor) == 28, "descriptor layout");
typedef Descriptor*(__cdecl* GetPluginFn)();

// Request 290's record.
struct FileTagRequest {
    const char* fileName;
    const char* fieldName;
    char* buffer;
    int32_t bufferSize;
};

// desc comes from the module and its function pointers lead into it, so it must not be used once
// module is released.
struct Plugin {
    std::string path;
    kv::UniqueModule module;
    Descriptor* desc = nullptr;
    bool inited = false;
};

HWND g_main;
HWND g_control;
// The procedure that TopProc passes messages on to; non-null exactly while the second subclass
// counts as installed.
WNDPROC g_topPrev;
bool g_parentNone;
PlayerState g_state;
std::vector<Entry> g_list;
std::vector<Plugin> g_plugins;
// Paths of released plug-ins, kept so that FillReport can ask whether their files are still
// mapped.
std::vector<std::string> g_unloaded;
Report g_report;  // descriptor facts and call counters; the rest is filled on request
std::vector<LogEntry> g_log;
// Not reset by CMD_CLEAR_LOG, so sequence numbers keep rising over a cleared log.
uint32_t g_logTotal;
bool g_logging = true;
int32_t g_saRequest;
uint8_t* g_spectrum;  // ANALYSER_BYTES each, ending at a page without access
uint8_t* g_wave;

int32_t& St(StateField f) { return g_state.field[f]; }

// The scripted length affects only request 124 and the report. Entry lookups and the next command
// go by the real size of g_list.
int32_t ListLength() {
    int32_t n = St(ST_LIST_LENGTH);
    return n < 0 ? static_cast<int32_t>(g_list.size()) : n;
}

const Entry* EntryAt(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(g_list.size())) return nullptr;
    return &g_list[index];
}

// Returns an index and not a pointer, because a message handled inside another one appends to
// g_log and may move its storage. SIZE_MAX stands for "not stored", when logging is off or the log
// is full.
size_t LogBegin(uint32_t msg, WPARAM wp, LPARAM lp, uint32_t flags) {
    if (!g_logging) return SIZE_MAX;
    ++g_logTotal;
    if (g_log.size() >= MAX_LOG) return SIZE_MAX;
    LogEntry e = {};
    e.seq = g_logTotal - 1;
    e.msg = msg;
    e.wParam = static_cast<int32_t>(wp);
    e.lParam = static_cast<int32_t>(lp);
    e.flags = flags;
    g_log.push_back(e);
    return g_log.size() - 1;
}

// Gives null for SIZE_MAX and for an index that a cleared log no longer has. The pointer holds
// only until the next LogBegin.
LogEntry* LogAt(size_t i) { return i < g_log.size() ? &g_log[i] : nullptr; }

// Allocates two pages, bars access to the second and returns the last ANALYSER_BYTES of the first,
// so that a read beyond the data faults at once. With 4096-byte pages the block covers offsets
// 3936 to 4095, and its byte 160 lies in the barred page. Without memory the process ends with
// code 3.
uint8_t* GuardedBlock() {
    SYSTEM_INFO si;
    GetSystemInfo(&si);
    uint8_t* base =
        static_cast<uint8_t*>(VirtualAlloc(nullptr, 2 * si.dwPageSize, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    if (!base) ExitProcess(3);
    DWORD old;
    VirtualProtect(base + si.dwPageSize, si.dwPageSize, PAGE_NOACCESS, &old);
    return base + si.dwPageSize - ANALYSER_BYTES;
}

// Winamp's analyser functions, handed out by request 800 (C calling convention).
char* __cdecl SaGet() {
    ++g_report.saGetCalls;
    char* p = nullptr;
    // Any request other than 0 selects the wave data. Null is returned only in ANALYSER_NULL_DATA
    // mode.
    if (St(ST_ANALYSER_MODE) != ANALYSER_NULL_DATA) p = reinterpret_cast<char*>(g_saRequest == 0 ? g_spectrum : g_wave);
    kv::Guarded([&] {
        if (LogEntry* e = LogAt(LogBegin(PSEUDO_SA_GET, 0, 0, LOG_PSEUDO))) e->result = p ? 1 : 0;
    });
    return p;
}

// The request stays in force for each later SaGet until the next call; both functions share
// g_saRequest.
void __cdecl SaSetRequest(int request) {
    ++g_report.saSetRequestCalls;
    g_saRequest = request;
    g_report.lastSaRequest = request;
    kv::Guarded([&] { LogBegin(PSEUDO_SA_SET_REQUEST, static_cast<WPARAM>(request), 0, LOG_PSEUDO); });
}

// Copies a C string from the plug-in, at most max bytes.
std::string Bounded(const char* s, size_t max) {
    if (!s) return std::string();
    size_t n = 0;
    // The limit is tested before the byte is read, so a string without a NUL is read for max bytes
    // and no further.
    while (n < max && s[n])
        ++n;
    return std::string(s, n);
}

// Answers request 290, whose wParam is the address of a FileTagRequest in this process. Field name
// and buffer size are logged before any refusal, so a test also sees requests that get 0.
LRESULT AnswerTag(WPARAM wp, LogEntry* log) {
    FileTagRequest* req = reinterpret_cast<FileTagRequest*>(wp);
    if (!req) return 0;
    std::string field = Bounded(req->fieldName, 64);
    std::string file = Bounded(req->fileName, 4096);
    if (log) {
        log->aux = req->bufferSize;
        std::snprintf(log->text, sizeof log->text, "%s", field.c_str());
    }
    // The match flag concerns the current entry only, while the value below comes from the first
    // entry with that file name, wherever it stands in the list.
    const Entry* cur = EntryAt(St(ST_LIST_POS));
    if (log && cur && cur->file == file) log->flags |= LOG_FILE_MATCH;
    const Entry* e = nullptr;
    for (const Entry& x : g_list)
        if (x.file == file) {
            e = &x;
            break;
        }
    if (!e || !req->buffer || req->bufferSize <= 0) return 0;
    const std::string* value = nullptr;
    if (field == "TITLE" && (e->flags & ENTRY_HAS_TITLE_TAG)) value = &e->tagTitle;
    if (field == "ARTIST" && (e->flags & ENTRY_HAS_ARTIST_TAG)) value = &e->tagArtist;
    if (field == "ALBUM" && (e->flags & ENTRY_HAS_ALBUM_TAG)) value = &e->tagAlbum;
    if (!value) return 0;
    // bufferSize counts text bytes without the terminator. A 300-byte tag with a bufferSize of 256
    // copies 256 bytes, and in TAG_NORMAL mode the NUL goes to index 256, so the caller's buffer
    // needs 257 bytes.
    size_t n = value->size() < static_cast<size_t>(req->bufferSize) ? value->size() : req->bufferSize;
    std::memcpy(req->buffer, value->data(), n);
    if (St(ST_TAG_MODE) == TAG_NORMAL) req->buffer[n] = 0;
    return 1;
}

// lParam selects the request and wParam carries its datum, cut to a signed 32-bit value so that
// -666 compares as such. Unknown requests and data answer 0.
LRESULT AnswerRequest(WPARAM wp, LPARAM lp, LogEntry* log) {
    const int32_t datum = static_cast<int32_t>(wp);
    switch (lp) {
    case 102:  // start playback
        St(ST_PLAY_STATE) = 1;
        return 0;
    case 104:
        return St(ST_PLAY_STATE);
    case 105:
        if (datum == 0) return St(ST_POSITION_MS);
        if (datum == 1) return St(ST_LENGTH_SEC);
        return 0;
    case 122:
        if (datum == -666) return St(ST_VOLUME);
        // The value is stored as given, without a limit of 255; negative data other than -666
        // change nothing.
        if (datum >= 0) St(ST_VOLUME) = datum;
        return 0;
    case 124:
        return ListLength();
    case 125:
        return St(ST_LIST_POS);
    case 126:
        if (datum == 0) return St(ST_SAMPLE_RATE);
        if (datum == 1) return St(ST_BIT_RATE);
        if (datum == 2) return St(ST_CHANNELS);
        return 0;
    case 211:
    case 212: {
        const Entry* e = EntryAt(datum);
        if (!e) return 0;
        // The address points into the string held by g_list and is good only until that entry or
        // the list is replaced.
        if (lp == 211) return (e->flags & ENTRY_FILE_NULL) ? 0 : reinterpret_cast<LRESULT>(e->file.c_str());
        return (e->flags & ENTRY_TITLE_NULL) ? 0 : reinterpret_cast<LRESULT>(e->title.c_str());
    }
    case 250:
        return St(ST_SHUFFLE);
    case 251:
        return St(ST_REPEAT);
    case 290:
        return AnswerTag(wp, log);
    case 800:
        if (St(ST_ANALYSER_MODE) == ANALYSER_NONE) return 0;
        // These are plain code addresses, callable only from within this process, which is where
        // the plug-ins run.
        if (datum == 0) return reinterpret_cast<LRESULT>(&SaGet);
        if (datum == 1) return reinterpret_cast<LRESULT>(&SaSetRequest);
        return 0;
    default:
        return 0;
    }
}

// Applies a transport or toggle command to g_state. Moves are bounded by the real list: with no
// entries last is -1 and next leaves the position alone. Previous and next reset the playing time
// even when the entry does not change.
void Command(WPARAM wp) {
    int32_t last = static_cast<int32_t>(g_list.size()) - 1;
    switch (wp) {
    case 40044:  // previous
        if (St(ST_LIST_POS) > 0) --St(ST_LIST_POS);
        St(ST_POSITION_MS) = 0;
        break;
    case 40045:  // play
        St(ST_PLAY_STATE) = 1;
        break;
    case 40046:  // pause toggles
        // Only playing (1) and paused (3) swap; a stopped player stays stopped.
        if (St(ST_PLAY_STATE) == 1)
            St(ST_PLAY_STATE) = 3;
        else if (St(ST_PLAY_STATE) == 3)
            St(ST_PLAY_STATE) = 1;
        break;
    case 40047:  // stop
        St(ST_PLAY_STATE) = 0;
        St(ST_POSITION_MS) = 0;
        break;
    case 40048:  // next
        if (St(ST_LIST_POS) < last) ++St(ST_LIST_POS);
        St(ST_POSITION_MS) = 0;
        break;
    case 40022:
        St(ST_REPEAT) = St(ST_REPEAT) ? 0 : 1;
        break;
    case 40023:
        St(ST_SHUFFLE) = St(ST_SHUFFLE) ? 0 : 1;
        break;
    case 40058:
        // Held at 255: with the default step of 16, a volume of 250 gives 266 and so 255.
        St(ST_VOLUME) = St(ST_VOLUME) + St(ST_VOLUME_STEP) > 255 ? 255 : St(ST_VOLUME) + St(ST_VOLUME_STEP);
        break;
    case 40059:
        St(ST_VOLUME) = St(ST_VOLUME) - St(ST_VOLUME_STEP) < 0 ? 0 : St(ST_VOLUME) - St(ST_VOLUME_STEP);
        break;
    default:  // 40395 and the rest change nothing here
        break;
    }
}

void QuitInitedPlugins();
void UnloadPlugins();

// Logs the message before handling it, so that messages sent while it is handled get later
// entries, and fills in the result at the end.
LRESULT MainMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    uint32_t flags = InSendMessage() ? uint32_t(LOG_SENT) : 0u;
    if (msg == WM_COMMAND || msg == WM_USER) {
        MSG m;
        // PM_NOREMOVE leaves the message queued, so the check does not take it from the plug-in.
        // The null window covers every window of this thread.
        if (PeekMessageA(&m, nullptr, WM_CTRL_FIRST, WM_CTRL_LAST, PM_NOREMOVE | PM_NOYIELD)) flags |= LOG_CTRL_PENDING;
    }
    size_t idx = LogBegin(msg, wp, lp, flags);
    LRESULT r = 0;
    switch (msg) {
    case WM_USER:
        // Handing over the raw pointer works because AnswerRequest and AnswerTag add no log
        // entries themselves.
        r = AnswerRequest(wp, lp, LogAt(idx));
        break;
    case WM_COMMAND:
        Command(wp);
        break;
    case WM_CLOSE:
        // The libraries are freed after the loop: this call may have come
        // through a plug-in's subclass, whose code is still on the stack.
        QuitInitedPlugins();
        // Sends WM_DESTROY before it returns, and that posts the quit message which ends the loop
        // in WinMain.
        DestroyWindow(hwnd);
        break;
    case WM_DESTROY:
        PostQuitMessage(0);
        break;
    default:
        r = DefWindowProcA(hwnd, msg, wp, lp);
        break;
    }
    // Looked up again by index, since nested messages may have moved the log in the meantime.
    if (LogEntry* e = LogAt(idx)) e->result = static_cast<int32_t>(r);
    return r;
}

LRESULT CALLBACK MainProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    return kv::Guarded<LRESULT>(0, [&] { return MainMessage(hwnd, msg, wp, lp); });
}

// A second subclass that a test puts on top of the plug-in's.
LRESULT CALLBACK TopProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // While this procedure is installed, a message that also reaches MainProc is logged twice:
    // first here with LOG_TOP, then there.
    const size_t idx = kv::Guarded<size_t>(
        SIZE_MAX, [&] { return LogBegin(msg, wp, lp, LOG_TOP | (InSendMessage() ? uint32_t(LOG_SENT) : 0u)); });
    LRESULT r = CallWindowProcA(g_topPrev, hwnd, msg, wp, lp);
    if (LogEntry* e = LogAt(idx)) e->result = static_cast<int32_t>(r);
    return r;
}

// Loads one plug-in and prepares its descriptor without calling init, which is left to
// CallPluginsResult. The descriptor facts in g_report are overwritten by each load, so with
// several plug-ins they describe the last one.
bool LoadPlugin(const std::string& path) {
    Plugin p;
    p.path = path;
    p.module.reset(LoadLibraryA(path.c_str()));
    if (!p.module) return false;
    GetPluginFn get = reinterpret_cast<GetPluginFn>(
        reinterpret_cast<void*>(GetProcAddress(p.module.get(), "winampGetGeneralPurposePlugin")));
    if (!get) return false;
    p.desc = get();
    Descriptor* again = get();
    if (!p.desc) return false;
    g_report.getPluginSame = again == p.desc;
    g_report.descVersion = p.desc->version;
    g_report.parentBefore = static_cast<int32_t>(reinterpret_cast<uintptr_t>(p.desc->parentWindow));
    g_report.instanceBefore = static_cast<int32_t>(reinterpret_cast<uintptr_t>(p.desc->instance));
    g_report.hasInit = p.desc->init != nullptr;
    g_report.hasConfig = p.desc->config != nullptr;
    g_report.hasQuit = p.desc->quit != nullptr;
    std::snprintf(g_report.description, sizeof g_report.description, "%s",
                  Bounded(p.desc->description, sizeof g_report.description - 1).c_str());
    // Both fields have to be in place before init runs, as the plug-in can read them from there.
    p.desc->parentWindow = g_parentNone ? nullptr : g_main;
    p.desc->instance = p.module.get();
    g_report.parentWritten = static_cast<int32_t>(reinterpret_cast<uintptr_t>(p.desc->parentWindow));
    g_plugins.push_back(std::move(p));
    return true;
}

// Releases the modules without calling quit. A test that wants quit first asks for CALL_QUIT; the
// WM_CLOSE path has already run QuitInitedPlugins.
void UnloadPlugins() {
    for (Plugin& p : g_plugins) {
        p.module.reset();
        g_unloaded.push_back(p.path);
    }
    g_plugins.clear();
}

// Returns init's result (0 for the other calls).
int32_t CallPluginsResult(Call call) {
    int32_t result = 0;
    for (size_t i = 0; i < g_plugins.size(); ++i) {
        // Quit goes in reverse load order: of three plug-ins, i = 0 picks index 2. Init and config
        // go in load order, and result ends up as that of the last plug-in that has an init.
        Plugin& p = call == CALL_QUIT ? g_plugins[g_plugins.size() - 1 - i] : g_plugins[i];
        switch (call) {
        case CALL_INIT:
            if (!p.desc->init) break;
            ++g_report.initCalls;
            result = p.desc->init();
            g_report.lastInitResult = result;
            // Set whatever init returned, so a plug-in whose init failed still gets quit on
            // WM_CLOSE.
            p.inited = true;
            break;
        case CALL_CONFIG:
            if (!p.desc->config) break;
            ++g_report.configCalls;
            // A modal box opened by config runs its own message loop, so a report requested
            // meanwhile is answered and shows this as 1.
            g_report.configRunning = 1;
            p.desc->config();
            g_report.configRunning = 0;
            break;
        case CALL_QUIT:
            if (!p.desc->quit) break;
            ++g_report.quitCalls;
            p.desc->quit();
            p.inited = false;
            break;
        }
    }
    return result;
}

// On WM_CLOSE: quit, newest first, every plug-in that was initialised.
void QuitInitedPlugins() {
    for (size_t i = g_plugins.size(); i-- > 0;)
        if (g_plugins[i].inited && g_plugins[i].desc->quit) {
            ++g_report.quitCalls;
            g_plugins[i].desc->quit();
            g_plugins[i].inited = false;
        }
}

void SendReply(HWND to, uint32_t code, const void* data, size_t size) {
    kvtest::SendCopyDataReply(to, g_control, code, data, size);
}

// Refreshes what can be read off the current state. Call counters, tick statistics and descriptor
// facts are kept in g_report as they happen and stay untouched here.
void FillReport() {
    g_report.state = g_state;
    g_report.listLength = ListLength();
    g_report.mainWnd = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(g_main));
    g_report.controlWnd = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(g_control));
    g_report.loaded = !g_plugins.empty();
    LONG_PTR proc = g_main ? GetWindowLongPtrA(g_main, GWLP_WNDPROC) : 0;
    // Both flags are 0 when some other procedure, such as a plug-in's subclass, is outermost.
    g_report.wndProcIsOriginal = proc == reinterpret_cast<LONG_PTR>(&MainProc);
    g_report.wndProcIsTop = proc == reinterpret_cast<LONG_PTR>(&TopProc);
    g_report.moduleStillMapped = 0;
    for (const std::string& path : g_unloaded)
        if (GetModuleHandleA(path.c_str())) g_report.moduleStillMapped = 1;
    g_report.logTotal = g_logTotal;
}

void AddTick(TickStats* s, uint32_t us) {
    ++s->count;
    s->totalUs += us;
    if (us > s->maxUs) s->maxUs = us;
}

uint32_t ElapsedUs(const LARGE_INTEGER& a, const LARGE_INTEGER& b) {
    static LARGE_INTEGER freq = {};
    if (!freq.QuadPart) QueryPerformanceFrequency(&freq);
    // Multiplying first keeps the precision: 25 ticks at 10000000 per second give 2 microseconds,
    // while dividing first would give 0.
    return static_cast<uint32_t>((b.QuadPart - a.QuadPart) * 1000000 / freq.QuadPart);
}

// Times n timer messages sent straight to the target. For a window of this thread SendMessage
// calls the procedure directly, so no queueing is measured. The loop ends early if the window
// disappears, and count tells how many were sent.
void Bench(HWND reply, HWND target, UINT timerId, uint32_t n) {
    BenchResult b = {0, 0, UINT32_MAX, 0};
    for (uint32_t i = 0; i < n && IsWindow(target); ++i) {
        LARGE_INTEGER t0, t1;
        QueryPerformanceCounter(&t0);
        SendMessageA(target, WM_TIMER, timerId, 0);
        QueryPerformanceCounter(&t1);
        uint32_t us = ElapsedUs(t0, t1);
        ++b.count;
        b.totalUs += us;
        if (us < b.minUs) b.minUs = us;
        if (us > b.maxUs) b.maxUs = us;
    }
    // Without a single round minUs would still hold its starting value UINT32_MAX.
    if (!b.count) b.minUs = 0;
    SendReply(reply, REPLY_BENCH, &b, sizeof b);
}

// Runs one command; its return value becomes the result of the test's SendMessage. The reply
// window always comes first in the payload. A failed read yields 0 and r.Ok() stays false, so one
// check after the last read covers all arguments.
LRESULT ControlCommand(uint32_t code, Reader& r) {
    HWND reply = reinterpret_cast<HWND>(static_cast<uintptr_t>(r.U32()));
    switch (code) {
    case CMD_LOAD: {
        std::string path = r.Str(MAX_PATH);
        return r.Ok() && LoadPlugin(path);
    }
    case CMD_CALL: {
        uint32_t call = r.U32();
        if (!r.Ok() || call < CALL_INIT || call > CALL_QUIT) return 0;
        // Posted, so that the test's SendMessage returns before the plug-in runs. A config box
        // would otherwise block the caller that has to close it.
        return PostMessageA(g_control, WM_STANDIN_CALL, call, reinterpret_cast<LPARAM>(reply));
    }
    case CMD_UNLOAD:
        UnloadPlugins();
        return 1;
    case CMD_SET_STATE: {
        uint32_t n = r.U32();
        // Fields are applied as they are read: if the payload ends early, the ones before stay set
        // although the result is 0. Unknown field numbers are skipped without failing the command.
        for (uint32_t i = 0; i < n && r.Ok(); ++i) {
            uint32_t f = r.U32();
            int32_t v = r.I32();
            if (r.Ok() && f < ST_FIELD_COUNT) g_state.field[f] = v;
        }
        return r.Ok();
    }
    case CMD_SET_PLAYLIST: {
        uint32_t n = r.U32();
        if (!r.Ok() || n > MAX_PLAYLIST) return 0;
        // Decoded into a separate list and swapped in at the end, so a bad entry leaves the old
        // playlist whole. The count is checked first, which bounds this allocation.
        std::vector<Entry> list(n);
        for (Entry& e : list)
            if (!DecodeEntry(r, &e)) return 0;
        g_list.swap(list);
        return 1;
    }
    case CMD_SET_ENTRY: {
        uint32_t i = r.U32();
        Entry e;
        if (!DecodeEntry(r, &e) || i >= g_list.size()) return 0;
        g_list[i] = e;
        return 1;
    }
    case CMD_SET_ANALYSER: {
        uint32_t which = r.U32();
        std::string bytes = r.Str(ANALYSER_BYTES);
        if (!r.Ok() || which > 1) return 0;
        uint8_t* dst = which == 0 ? g_spectrum : g_wave;
        // Cleared first, so data shorter than ANALYSER_BYTES is followed by zeros and not by
        // remains of the previous set.
        std::memset(dst, 0, ANALYSER_BYTES);
        std::memcpy(dst, bytes.data(), bytes.size());
        return 1;
    }
    case CMD_SEND: {
        uint32_t msg = r.U32();
        int32_t wp = r.I32();
        int32_t lp = r.I32();
        uint32_t post = r.U32();
        if (!r.Ok()) return 0;
        if (post) return PostMessageA(g_main, msg, static_cast<WPARAM>(wp), static_cast<LPARAM>(lp));
        return SendMessageA(g_main, msg, static_cast<WPARAM>(wp), static_cast<LPARAM>(lp));
    }
    case CMD_GET_REPORT:
        FillReport();
        SendReply(reply, REPLY_REPORT, &g_report, sizeof g_report);
        return 1;
    case CMD_GET_LOG: {
        uint32_t first = r.U32();
        if (!r.Ok()) return 0;
        uint32_t total = static_cast<uint32_t>(g_log.size());
        // A start beyond the end, as after a clear between two chunks, yields an empty chunk. For
        // 45000 stored entries, starts of 0, 20000 and 40000 give 20000, 20000 and 5000.
        if (first > total) first = total;
        uint32_t count = total - first < LOG_CHUNK ? total - first : LOG_CHUNK;
        Writer w;
        w.U32(total).U32(first).U32(count);
        if (count) w.Raw(&g_log[first], count * sizeof(LogEntry));
        SendReply(reply, REPLY_LOG, w.Data().data(), w.Data().size());
        return 1;
    }
    case CMD_CLEAR_LOG:
        g_log.clear();
        return 1;
    case CMD_SET_LOGGING:
        g_logging = r.U32() != 0;
        return r.Ok();
    case CMD_SUBCLASS: {
        uint32_t on = r.U32();
        if (!r.Ok()) return 0;
        LONG_PTR top = reinterpret_cast<LONG_PTR>(&TopProc);
        if (on && !g_topPrev) {
            g_topPrev = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(g_main, GWLP_WNDPROC, top));
            return g_topPrev != nullptr;
        }
        // Removed only while TopProc is outermost. Had another procedure been installed over it,
        // restoring g_topPrev would cut that one out of the chain, so the command returns 0 and
        // changes nothing.
        if (!on && g_topPrev && GetWindowLongPtrA(g_main, GWLP_WNDPROC) == top) {
            SetWindowLongPtrA(g_main, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_topPrev));
            g_topPrev = nullptr;
            return 1;
        }
        return 0;
    }
    case CMD_BENCH_TICKS: {
        HWND target = reinterpret_cast<HWND>(static_cast<uintptr_t>(r.U32()));
        uint32_t id = r.U32();
        uint32_t n = r.U32();
        if (!r.Ok() || n > 10000000 || !IsWindow(target)) return 0;
        DWORD pid = 0;
        GetWindowThreadProcessId(target, &pid);
        // The window must belong to this process, which keeps the benchmark from sending timer
        // messages to other programs.
        if (pid != GetCurrentProcessId()) return 0;
        Bench(reply, target, id, n);
        return 1;
    }
    case CMD_CHANGE_TITLE: {
        std::string title = r.Str();
        int32_t pos = St(ST_LIST_POS);
        if (!r.Ok() || pos < 0 || pos >= static_cast<int32_t>(g_list.size())) return 0;
        g_list[pos].title = title;
        if (g_list[pos].flags & ENTRY_HAS_TITLE_TAG) g_list[pos].tagTitle = title;
        // Sent rather than posted, so the notification has been handled and logged when the
        // command returns.
        SendMessageA(g_main, WM_USER, 0, 603);
        return 1;
    }
    case CMD_EXIT:
        return PostMessageA(g_main, WM_CLOSE, 0, 0);
    default:
        return 0;
    }
}

LRESULT ControlMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_COPYDATA: {
        const COPYDATASTRUCT* cds = reinterpret_cast<const COPYDATASTRUCT*>(lp);
        if (!cds) return 0;
        Reader r(cds->lpData, cds->cbData);
        return ControlCommand(static_cast<uint32_t>(cds->dwData), r);
    }
    case WM_STANDIN_PING: {
        uint32_t token = static_cast<uint32_t>(lp);
        SendReply(reinterpret_cast<HWND>(wp), REPLY_PING, &token, sizeof token);
        return 1;
    }
    case WM_STANDIN_CALL: {
        // Whether a plug-in is loaded is noted before the call. The reply goes out only after the
        // calls return, so for config that is after its box was closed.
        CallDone d = {static_cast<uint32_t>(wp), 0, 0, !g_plugins.empty()};
        DWORD t0 = GetTickCount();
        d.result = CallPluginsResult(static_cast<Call>(wp));
        d.elapsedMs = GetTickCount() - t0;
        SendReply(reinterpret_cast<HWND>(lp), REPLY_CALL_DONE, &d, sizeof d);
        return 0;
    }
    default:
        return DefWindowProcA(hwnd, msg, wp, lp);
    }
}

LRESULT CALLBACK ControlProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    return kv::Guarded<LRESULT>(0, [&] { return ControlMessage(hwnd, msg, wp, lp); });
}

std::string ProgramDir() {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    // A result of MAX_PATH means the path was cut off; the directory is then empty and the plug-in
    // folder is taken relative to the current directory.
    std::string dir(path, n < MAX_PATH ? n : 0);
    size_t slash = dir.find_last_of("\\/");
    // Keeps the separator: in C:\bin\winamp.exe the last one is at index 6, so the first 7
    // characters remain.
    return dir.substr(0, slash == std::string::npos ? 0 : slash + 1);
}

void LoadFolderPlugins() {
    std::string dir = ProgramDir() + "plugins\\";
    WIN32_FIND_DATAA fd;
    kv::UniqueFind find(FindFirstFileA((dir + "gen_*.dll").c_str(), &fd));
    if (!find) return;
    do {
        // The result is ignored, so a library that fails to load does not stop the others.
        LoadPlugin(dir + fd.cFileName);
    } while (FindNextFileA(find.get(), &fd));
}

void DefaultState() {
    std::memset(&g_state, 0, sizeof g_state);
    St(ST_VOLUME) = 200;
    St(ST_SAMPLE_RATE) = 44;
    St(ST_BIT_RATE) = 128;
    St(ST_CHANNELS) = 2;
    St(ST_VOLUME_STEP) = 16;
    // The zero left by memset would make request 124 report an empty list; -1 makes it follow
    // g_list.
    St(ST_LIST_LENGTH) = -1;
    Entry e;
    e.file = "C:\\Music\\Track.mp3";
    e.title = "Artist - Track";
    g_list.assign(1, e);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    std::vector<std::string> plugins;
    bool init = true;
    HWND report = nullptr;
    for (int i = 1; i < __argc; ++i) {
        std::string a = __argv[i];
        if (a == "--plugin" && i + 1 < __argc)
            plugins.push_back(__argv[++i]);
        else if (a == "--no-init")
            init = false;
        else if (a == "--parent-none")
            g_parentNone = true;
        else if (a == "--report" && i + 1 < __argc)
            report = reinterpret_cast<HWND>(static_cast<uintptr_t>(std::strtoul(__argv[++i], nullptr, 0)));
    }
    // A fault ends the process at once (its exit code tells the test), with no debugger.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    // State and analyser blocks must exist before the plug-ins load, since init may already send
    // requests to the main window.
    DefaultState();
    g_spectrum = GuardedBlock();
    g_wave = GuardedBlock();
    std::memset(g_spectrum, 0, ANALYSER_BYTES);
    std::memset(g_wave, 0, ANALYSER_BYTES);

    if (!kv::EnsureWindowClass(instance, MAIN_CLASS, MainProc) ||
        !kv::EnsureWindowClass(instance, CONTROL_CLASS, ControlProc))
        return 1;
    g_main = CreateWindowExA(0, MAIN_CLASS, "Winamp", WS_OVERLAPPEDWINDOW, 0, 0, 275, 116, nullptr, nullptr, instance,
                             nullptr);
    g_control = CreateWindowExA(0, CONTROL_CLASS, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
    if (!g_main || !g_control) return 1;

    if (plugins.empty()) LoadFolderPlugins();
    for (const std::string& p : plugins)
        LoadPlugin(p);
    // Init runs before REPLY_READY is sent, so a test that has seen the reply finds the plug-ins
    // initialised, unless --no-init was given.
    if (init) CallPluginsResult(CALL_INIT);

    ReadyInfo ready = {static_cast<uint32_t>(reinterpret_cast<uintptr_t>(g_main)),
                       static_cast<uint32_t>(reinterpret_cast<uintptr_t>(g_control)), GetCurrentProcessId()};
    SendReply(report, REPLY_READY, &ready, sizeof ready);

    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        bool timed = msg.message == WM_TIMER && msg.hwnd != g_main && msg.hwnd != g_control &&
                     (msg.wParam == 9 || msg.wParam == 10);
        LARGE_INTEGER t0, t1;
        if (timed) QueryPerformanceCounter(&t0);
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
        if (timed) {
            QueryPerformanceCounter(&t1);
            AddTick(msg.wParam == 9 ? &g_report.visTicks : &g_report.pollTicks, ElapsedUs(t0, t1));
        }
    }
    DestroyWindow(g_control);
    UnloadPlugins();
    return 0;
}
