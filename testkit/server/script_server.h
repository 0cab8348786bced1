// The scripted info server: a program that stands in for an info server in
// another process. It registers "kvWinampServer", answers ISC_CONNECT with
// ISC_ACCEPT, logs every WM_INFOSERVER it receives, and on command from a
// test sends WM_COPYDATA records and posts notices to its client, or to any
// window it is given (to misbehave as another program would).
//
//   kvscriptserver.exe <window title> [<process id to outlive>]
//
// The test finds the window by class and title, drives it with the
// commands below (WM_COPYDATA from the test, sent) and reads the log with
// the two query messages (sent; the result is the answer).
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kvscript {

constexpr char WINDOW_CLASS[] = "KvScriptServer";

// dwData of the WM_COPYDATA commands.
enum Command : uint32_t {
    CMD_SEND_RECORD = 0x4B530001,  // SendRecord + bytes: SendMessageA(WM_COPYDATA) to the target
    CMD_POST = 0x4B530002,         // PostOrder: PostMessageA to the target
    CMD_CLEAR_LOG = 0x4B530003,    // no payload
    CMD_SET_MODE = 0x4B530004,     // Mode
    CMD_QUIT = 0x4B530005,         // no payload: the program ends
};

struct SendRecord {
    uint32_t Target;  // window handle; 0: the current client
    uint32_t Code;    // dwData
    uint32_t Flags;   // SEND_NULL_DATA: lpData null, cbData = Size
    uint32_t Size;    // cbData with SEND_NULL_DATA; otherwise the bytes that follow
};
constexpr uint32_t SEND_NULL_DATA = 1;

struct PostOrder {
    uint32_t Target;   // window handle; 0: the current client; 0xFFFF: HWND_BROADCAST
    uint32_t Message;  // 0: WM_INFOSERVER
    uint32_t WParam;
    uint32_t LParam;  // POST_SERVER_WINDOW: the server's own window
    uint32_t Flags;
    uint32_t Count;  // posted this many times in a row (0: once)
};
constexpr uint32_t POST_SERVER_WINDOW = 1;

struct Mode {
    uint32_t Accept;            // answer ISC_CONNECT with ISC_ACCEPT (default 1)
    uint32_t DropOnDisconnect;  // send ISC_DROP back on ISC_DISCONNECT from the client (default 1)
    uint32_t DisconnectDelay;   // ms to hold ISC_DISCONNECT before answering (default 0)
    uint32_t DisconnectNotify;  // a window sent NotifyMessage on the next ISC_DISCONNECT, first of all (0: none)
    uint32_t NotifyMessage;
};

// Queries, sent to the server window; the result is the answer.
constexpr UINT QUERY_LOG_COUNT = WM_APP + 1;  // -> number of logged messages
constexpr UINT QUERY_LOG_ENTRY = WM_APP + 2;  // wParam index, lParam field -> value
constexpr UINT QUERY_CLIENT = WM_APP + 3;     // -> the current client window
enum LogField { FIELD_COMMAND = 0, FIELD_LPARAM = 1, FIELD_TICK = 2 };

// One WM_INFOSERVER as the server received it.
struct Logged {
    int32_t Command;
    uint32_t LParam;
    DWORD Tick;  // GetTickCount at arrival
    bool operator==(const Logged& o) const { return Command == o.Command && LParam == o.LParam; }
};

// The test side: starts nothing, only talks to a running server window.
class Remote {
public:
    explicit Remote(HWND server = nullptr) : server_(server) {}
    HWND Window() const { return server_; }
    void SetWindow(HWND w) { server_ = w; }

    bool Send(uint32_t command, const void* data, uint32_t size) const {
        COPYDATASTRUCT cds = {command, size, const_cast<void*>(data)};
        DWORD_PTR result = 0;
        return SendMessageTimeoutA(server_, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds), SMTO_NORMAL, 10000,
                                   &result) != 0;
    }
    // A record to the client (or target); returns after the client handled it.
    bool Record(uint32_t code, const void* bytes, uint32_t size, HWND target = nullptr) const {
        std::vector<uint8_t> buf(sizeof(SendRecord) + size);
        SendRecord h = {Handle(target), code, 0, size};
        memcpy(buf.data(), &h, sizeof h);
        if (size) memcpy(buf.data() + sizeof h, bytes, size);
        return Send(CMD_SEND_RECORD, buf.data(), static_cast<uint32_t>(buf.size()));
    }
    bool Text(uint32_t code, const std::string& text, HWND target = nullptr) const {
        return Record(code, text.c_str(), static_cast<uint32_t>(text.size() + 1), target);
    }
    bool NullRecord(uint32_t code, uint32_t size) const {
        SendRecord h = {0, code, SEND_NULL_DATA, size};
        return Send(CMD_SEND_RECORD, &h, sizeof h);
    }
    bool Post(uint32_t message, uint32_t wParam, uint32_t lParam, HWND target = nullptr, uint32_t flags = 0,
              uint32_t count = 1) const {
        PostOrder p = {Handle(target), message, wParam, lParam, flags, count};
        return Send(CMD_POST, &p, sizeof p);
    }
    bool SetMode(const Mode& m) const { return Send(CMD_SET_MODE, &m, sizeof m); }
    bool ClearLog() const { return Send(CMD_CLEAR_LOG, nullptr, 0); }
    bool Quit() const { return Send(CMD_QUIT, nullptr, 0); }

    std::vector<Logged> Log() const {
        std::vector<Logged> log;
        const LRESULT n = Query(QUERY_LOG_COUNT, 0, 0);
        for (LRESULT i = 0; i < n; ++i)
            log.push_back({static_cast<int32_t>(Query(QUERY_LOG_ENTRY, i, FIELD_COMMAND)),
                           static_cast<uint32_t>(Query(QUERY_LOG_ENTRY, i, FIELD_LPARAM)),
                           static_cast<DWORD>(Query(QUERY_LOG_ENTRY, i, FIELD_TICK))});
        return log;
    }
    HWND Client() const { return reinterpret_cast<HWND>(Query(QUERY_CLIENT, 0, 0)); }

    // A window as the commands carry it.
    static uint32_t Handle(HWND w) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(w)); }

private:
    LRESULT Query(UINT m, WPARAM w, LPARAM l) const {
        DWORD_PTR result = 0;
        if (!SendMessageTimeoutA(server_, m, w, l, SMTO_NORMAL, 5000, &result)) return 0;
        return static_cast<LRESULT>(result);
    }
    HWND server_;
};

}  // namespace kvscript
