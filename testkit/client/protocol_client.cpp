// The protocol client: a hidden top-level window that records what an info
// server sends it, scripted by tests through a control window
// (client_protocol.h).
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/guard.h"
#include "common/window.h"
#include "protocol/infoserver.h"
#include "testkit/client/client_protocol.h"
#include "testkit/testutil.h"
#include "testkit/winamp/wire.h"

namespace {

using namespace kvtest::client;
using kvtest::wire::Reader;
using kvtest::wire::Writer;

// In the WM_APP range, private to this program. CMD_HANG posts it to the control window so that
// the command is answered before the thread goes to sleep.
constexpr UINT WM_CLIENT_HANG = 0x8000 + 0x201;
// Once the record is this long, further messages are still answered but no longer stored.
constexpr size_t MAX_RECORD = 400000;
// A soft limit for one REPLY_RECORD: it is tested before an entry is added, so the last entry may
// carry the body past it. This also lets an entry of any size through.
constexpr size_t CHUNK_BYTES = 1 << 20;

struct Rec {
    RecordEntry e;
    std::string bytes;
};

HINSTANCE g_instance;
UINT g_infoServer;
HWND g_control;
HWND g_protocol;
// The last non-zero lParam of an ISC_HELLO or ISC_ACCEPT. An ISC_DROP does not reset it, which is
// what lets RECONNECT_ON_DROP find the server again.
HWND g_server;
// A depth and not a bool: while SendMessageTimeoutA waits, the thread still handles incoming sent
// messages, among them another CMD_SEND, and the inner one must not end the outer one's state.
int g_sending;
uint32_t g_misbehaviour;  // MisbehaviourFlags
uint32_t g_slowMs;
HWND g_closeTarget;
bool g_dispatchingPosted;  // Drain dispatches a posted message inside a test's send
std::vector<Rec> g_record;
uint32_t g_seq;

void Record(HWND hwnd, uint32_t kind, WPARAM wp, LPARAM lp) {
    if (g_record.size() >= MAX_RECORD) return;
    Rec r = {};
    // Keeps counting across CMD_CLEAR, which empties the vector only, so numbers are not reused
    // after a clear.
    r.e.seq = g_seq++;
    r.e.kind = kind;
    r.e.wParam = static_cast<int32_t>(wp);
    r.e.lParam = static_cast<int32_t>(lp);
    // Drain runs inside the test's own WM_COPYDATA, where InSendMessage is true even for a message
    // taken from the posted queue. The flag corrects that, so such a message is not marked
    // REC_SENT.
    const bool sent = InSendMessage() && !g_dispatchingPosted;
    r.e.flags = (sent ? uint32_t(REC_SENT) : 0u) | (g_sending ? uint32_t(REC_IN_OWN_SEND) : 0u);
    r.e.tick = GetTickCount();
    // CreateProtocolWindow stores 1 and 2 in the descendants; the top-level window keeps the
    // initial 0.
    r.e.depth = static_cast<uint32_t>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (kind == K_COPYDATA) {
        const COPYDATASTRUCT* cds = reinterpret_cast<const COPYDATASTRUCT*>(lp);
        // For WM_COPYDATA lParam is a pointer that is valid only during the message, so it is not
        // kept; the data is copied below instead.
        r.e.lParam = 0;
        if (cds) {
            r.e.dwData = static_cast<uint32_t>(cds->dwData);
            r.e.cbData = cds->cbData;
            if (cds->lpData && cds->cbData)
                r.bytes.assign(static_cast<const char*>(cds->lpData), cds->cbData < MAX_COPY ? cds->cbData : MAX_COPY);
        }
    }
    g_record.push_back(std::move(r));
}

// True once for a one-shot misbehaviour that is set.
bool TakeOneShot(uint32_t flag) {
    if (!(g_misbehaviour & flag)) return false;
    // Cleared before the caller acts, because the action sends a message whose receiver may send
    // back another record or drop; the nested call must not trigger it again.
    g_misbehaviour &= ~flag;
    return true;
}

// WM_CLOSE to the window set for it, or else to fallback; bounded.
void SendClose(HWND fallback) {
    HWND target = g_closeTarget ? g_closeTarget : fallback;
    DWORD_PTR res = 0;
    SendMessageTimeoutA(target, WM_CLOSE, 0, 0, SMTO_NORMAL, 10000, &res);
}

// Answers late while still taking messages (records that arrive meanwhile
// are handled inside), so the window manager does not count it as hung.
void AnswerLate(DWORD ms) {
    const DWORD start = GetTickCount();
    // Unsigned subtraction keeps this right when the tick count wraps: from 0xFFFFFFF0 to 0x10
    // gives 32 ms elapsed.
    while (GetTickCount() - start < ms) {
        MSG m;
        // PeekMessageA delivers pending sent messages to their window procedures while it looks.
        // PM_NOREMOVE leaves posted ones in the queue, so they are recorded later and in their
        // order.
        PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE);
        Sleep(10);
    }
}

LRESULT ProtocolMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // A registered message gets its number at run time, so it cannot be a case label in the switch
    // below.
    if (g_infoServer && msg == g_infoServer) {
        Record(hwnd, K_INFOSERVER, wp, lp);
        // Stored before the drop handling and for later TO_SERVER commands; a zero lParam leaves
        // the known server in place.
        if ((wp == kv::ISC_HELLO || wp == kv::ISC_ACCEPT) && lp) g_server = reinterpret_cast<HWND>(lp);
        if (wp == kv::ISC_DROP && InSendMessage()) {
            if (TakeOneShot(CLOSE_ON_DROP)) SendClose(nullptr);
            if (TakeOneShot(RECONNECT_ON_DROP) && g_server) {
                DWORD_PTR res = 0;
                SendMessageTimeoutA(g_server, g_infoServer, kv::ISC_CONNECT, reinterpret_cast<LPARAM>(g_protocol),
                                    SMTO_NORMAL, 10000, &res);
            }
        }
        return 1;
    }
    switch (msg) {
    case WM_COPYDATA:
        Record(hwnd, K_COPYDATA, wp, lp);
        // The message is recorded before any misbehaviour, so it stays in the record even if the
        // close destroys this window. For WM_COPYDATA, wParam names the sending window, which
        // serves as the default target.
        if (TakeOneShot(CLOSE_ON_RECORD)) SendClose(reinterpret_cast<HWND>(wp));
        if (g_misbehaviour & SLOW_RECORDS) AnswerLate(g_slowMs);
        return 1;
    case kv::WM_INFOSERVER_EVENT:
        Record(hwnd, K_EVENT, wp, lp);
        return 1;
    case kv::WM_INFOSERVER_VALUE:
        Record(hwnd, K_VALUE, wp, lp);
        return 1;
    default:
        return DefWindowProcA(hwnd, msg, wp, lp);
    }
}

LRESULT CALLBACK ProtocolProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    return kv::Guarded<LRESULT>(0, [&] { return ProtocolMessage(hwnd, msg, wp, lp); });
}

// Set from the command line before the first window is made, and used again by CMD_CREATE_WINDOW,
// so a replacement window gets the same descendants.
bool g_children;

HWND CreateProtocolWindow() {
    // A real top-level window instead of a message-only one, because HWND_BROADCAST messages reach
    // top-level windows only. Without WS_VISIBLE it is not shown.
    HWND w = CreateWindowExA(WS_EX_TOOLWINDOW, PROTOCOL_CLASS, "kv protocol client", WS_POPUP, 0, 0, 0, 0, nullptr,
                             nullptr, g_instance, nullptr);
    HWND parent = w;
    // Each pass makes the new window the parent of the next: depth 1 is the child, depth 2 the
    // grandchild. A failure ends the chain but still returns the top-level window. Destroying that
    // window destroys its descendants too.
    for (LONG_PTR depth = 1; g_children && parent && depth <= 2; ++depth) {
        parent = CreateWindowExA(0, PROTOCOL_CLASS, "", WS_CHILD, 0, 0, 0, 0, parent, nullptr, g_instance, nullptr);
        if (parent) SetWindowLongPtrA(parent, GWLP_USERDATA, depth);
    }
    return w;
}

void SendReply(HWND to, uint32_t code, const void* data, size_t size) {
    kvtest::SendCopyDataReply(to, g_control, code, data, size);
}

ClientInfo Info() {
    ClientInfo i = {static_cast<uint32_t>(reinterpret_cast<uintptr_t>(g_control)),
                    static_cast<uint32_t>(reinterpret_cast<uintptr_t>(g_protocol)),
                    static_cast<uint32_t>(reinterpret_cast<uintptr_t>(g_server)),
                    GetCurrentProcessId(),
                    static_cast<uint32_t>(g_record.size()),
                    g_infoServer};
    return i;
}

// Handles what was posted to this thread before now, so that a record read
// after a server's last send holds what it posted before that too.
void Drain() {
    MSG m;
    // The bound lets the command finish even when messages are posted as fast as they are taken.
    for (int i = 0; i < 100000 && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE); ++i) {
        if (m.message == WM_QUIT) {
            // PeekMessageA has removed the quit message, so it is raised again for the loop in
            // WinMain, which would otherwise not end.
            PostQuitMessage(static_cast<int>(m.wParam));
            return;
        }
        if (m.message == WM_CLIENT_HANG) {  // not inside a test's send
            // Sleeping here would hold up the test that waits for its record. The request goes
            // back into the queue, and the loop stops because it would soon meet it again;
            // whatever was queued behind it stays for the main loop.
            PostMessageA(m.hwnd, m.message, m.wParam, m.lParam);
            return;
        }
        g_dispatchingPosted = true;
        DispatchMessageA(&m);
        g_dispatchingPosted = false;
    }
}

LRESULT PostOrSend(bool send, Reader& r) {
    uint32_t flags = r.U32();
    HWND target = reinterpret_cast<HWND>(static_cast<uintptr_t>(r.U32()));
    uint32_t msg = r.U32();
    int32_t wp = r.I32();
    int32_t lp = r.I32();
    if (!r.Ok()) return 0;
    // The flags are applied in this order, so TO_SERVER wins if TO_BROADCAST is set as well.
    if (flags & TO_BROADCAST) target = HWND_BROADCAST;
    if (flags & TO_SERVER) target = g_server;
    if (flags & LPARAM_SELF) lp = static_cast<int32_t>(reinterpret_cast<uintptr_t>(g_protocol));
    if (msg == 0) msg = g_infoServer;
    if (!send) return PostMessageA(target, msg, static_cast<WPARAM>(wp), static_cast<LPARAM>(lp));
    DWORD_PTR res = 0;
    // Messages that a receiver sends back during the wait are handled within this call, and Record
    // marks them REC_IN_OWN_SEND while the counter is above zero.
    ++g_sending;
    SendMessageTimeoutA(target, msg, static_cast<WPARAM>(wp), static_cast<LPARAM>(lp), SMTO_NORMAL, 10000, &res);
    --g_sending;
    return static_cast<LRESULT>(res);
}

LRESULT ControlCommand(uint32_t code, Reader& r) {
    // The reply window leads each payload, also for commands that do not use it, so it must be
    // read before the arguments.
    HWND reply = reinterpret_cast<HWND>(static_cast<uintptr_t>(r.U32()));
    switch (code) {
    case CMD_POST:
        return PostOrSend(false, r);
    case CMD_SEND:
        return PostOrSend(true, r);
    case CMD_GET_RECORD: {
        uint32_t first = r.U32();
        if (!r.Ok()) return 0;
        // Must come before the total is taken, so that messages posted earlier are counted and
        // returned.
        Drain();
        uint32_t total = static_cast<uint32_t>(g_record.size());
        // A start past the end yields an empty chunk and not an error: first 7 with 5 entries
        // becomes 5, with count 0.
        if (first > total) first = total;
        Writer body;
        uint32_t count = 0;
        for (uint32_t i = first; i < total && body.Data().size() < CHUNK_BYTES; ++i, ++count) {
            RecordEntry e = g_record[i].e;
            body.Raw(&e, sizeof e).Str(g_record[i].bytes);
        }
        Writer w;
        w.U32(total).U32(first).U32(count).Raw(body.Data().data(), body.Data().size());
        SendReply(reply, REPLY_RECORD, w.Data().data(), w.Data().size());
        return 1;
    }
    case CMD_CLEAR:
        g_record.clear();
        return 1;
    case CMD_DESTROY_WINDOW: {
        BOOL ok = g_protocol && DestroyWindow(g_protocol);
        // With no protocol window, LPARAM_SELF passes 0 until CMD_CREATE_WINDOW makes a new one.
        // The record and g_server are kept.
        g_protocol = nullptr;
        return ok;
    }
    case CMD_CREATE_WINDOW:
        if (g_protocol) DestroyWindow(g_protocol);
        g_protocol = CreateProtocolWindow();
        return reinterpret_cast<LRESULT>(g_protocol);
    case CMD_HANG: {
        uint32_t ms = r.U32();
        if (!r.Ok() || ms > 60000) return 0;
        return PostMessageA(g_control, WM_CLIENT_HANG, ms, 0);
    }
    case CMD_GET_INFO: {
        ClientInfo i = Info();
        SendReply(reply, REPLY_INFO, &i, sizeof i);
        return 1;
    }
    case CMD_EXIT:
        PostQuitMessage(0);
        return 1;
    case CMD_MISBEHAVE: {
        const uint32_t flags = r.U32(), ms = r.U32(), target = r.U32();
        // Rejected before anything is assigned, so a bad request leaves the current behaviour as
        // it was.
        if (!r.Ok() || ms > 60000) return 0;
        g_misbehaviour = flags;
        g_slowMs = ms;
        g_closeTarget = reinterpret_cast<HWND>(static_cast<uintptr_t>(target));
        return 1;
    }
    default:
        return 0;
    }
}

LRESULT ControlMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_COPYDATA) {
        const COPYDATASTRUCT* cds = reinterpret_cast<const COPYDATASTRUCT*>(lp);
        if (!cds) return 0;
        Reader r(cds->lpData, cds->cbData);
        return ControlCommand(static_cast<uint32_t>(cds->dwData), r);
    }
    if (msg == WM_CLIENT_HANG) {
        // Deliberately a plain sleep without a message loop: sent messages have to wait as well,
        // as they would with a hung program.
        Sleep(static_cast<DWORD>(wp));
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

LRESULT CALLBACK ControlProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    return kv::Guarded<LRESULT>(0, [&] { return ControlMessage(hwnd, msg, wp, lp); });
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    g_instance = instance;
    // An error dialog in this unattended process would block the test that waits for it.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    std::string name = kv::WINAMP_SERVER_MESSAGE;
    HWND report = nullptr;
    for (int i = 1; i < __argc; ++i) {
        std::string a = __argv[i];
        // An option that needs a value is ignored when it is the last argument.
        bool more = i + 1 < __argc;
        if (a == "--name" && more)
            name = __argv[++i];
        else if (a == "--children")
            g_children = true;
        else if (a == "--report" && more)
            report = reinterpret_cast<HWND>(static_cast<uintptr_t>(std::strtoul(__argv[++i], nullptr, 0)));
    }
    // Processes that register the same name get the same message number, which is how the client
    // and a server agree on it.
    g_infoServer = RegisterWindowMessageA(name.c_str());
    if (!g_infoServer || !kv::EnsureWindowClass(instance, PROTOCOL_CLASS, ProtocolProc) ||
        !kv::EnsureWindowClass(instance, CONTROL_CLASS, ControlProc))
        return 1;
    g_control = CreateWindowExA(0, CONTROL_CLASS, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
    g_protocol = CreateProtocolWindow();
    if (!g_control || !g_protocol) return 1;
    ClientInfo i = Info();
    // Sent only after both windows exist, since the reply carries their handles and the test may
    // use them at once.
    SendReply(report, REPLY_READY, &i, sizeof i);
    MSG msg;
    // GetMessageA returns 0 for WM_QUIT and -1 on an error; the comparison ends the loop for both.
    while (GetMessageA(&msg, nullptr, 0, 0) > 0)
        DispatchMessageA(&msg);
    return 0;
}
