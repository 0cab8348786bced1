// The scripted info server program (see script_server.h).
#include "testkit/server/script_server.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/handle.h"
#include "common/window.h"
#include "protocol/infoserver.h"

namespace {

UINT g_wmInfoServer = 0;
HWND g_window = nullptr;
// The client accepted last; null until a connect is accepted and again after that client
// disconnects.
HWND g_client = nullptr;
kvscript::Mode g_mode = {1, 1, 0, 0, 0};
std::vector<kvscript::Logged> g_log;

// Handles travel as 32 bits, which is all a window handle uses even in a 64-bit process. 0 stands
// for the current client.
HWND Target(uint32_t handle) { return handle == 0 ? g_client : reinterpret_cast<HWND>(static_cast<uintptr_t>(handle)); }

void RunCommand(const COPYDATASTRUCT* cds) {
    const uint8_t* data = static_cast<const uint8_t*>(cds->lpData);
    const uint32_t size = cds->cbData;
    switch (cds->dwData) {
    case kvscript::CMD_SEND_RECORD: {
        kvscript::SendRecord h;
        if (data == nullptr || size < sizeof h) return;
        // Copied out because the payload need not be aligned for the struct.
        std::memcpy(&h, data, sizeof h);
        const bool null = (h.Flags & kvscript::SEND_NULL_DATA) != 0;
        // Size must equal the bytes after the header: 20 of them need Size 20. With SEND_NULL_DATA
        // it goes out unchecked beside a null pointer, so a test can announce a length without
        // data.
        if (!null && h.Size != size - sizeof h) return;
        COPYDATASTRUCT out = {h.Code, h.Size, null ? nullptr : const_cast<uint8_t*>(data + sizeof h)};
        SendMessageA(Target(h.Target), WM_COPYDATA, reinterpret_cast<WPARAM>(g_window), reinterpret_cast<LPARAM>(&out));
        break;
    }
    case kvscript::CMD_POST: {
        kvscript::PostOrder p;
        if (data == nullptr || size != sizeof p) return;
        std::memcpy(&p, data, sizeof p);
        const UINT message = p.Message == 0 ? g_wmInfoServer : p.Message;
        const LPARAM lParam = (p.Flags & kvscript::POST_SERVER_WINDOW) ? reinterpret_cast<LPARAM>(g_window)
                                                                       : static_cast<LPARAM>(p.LParam);
        const HWND target = p.Target == 0xFFFF ? HWND_BROADCAST : Target(p.Target);
        // A Count of 0 posts once. Posting does not wait, so several copies can be queued before
        // the target handles the first.
        for (uint32_t i = 0; i < (p.Count == 0 ? 1 : p.Count); ++i)
            PostMessageA(target, message, p.WParam, lParam);
        break;
    }
    case kvscript::CMD_CLEAR_LOG:
        g_log.clear();
        break;
    case kvscript::CMD_SET_MODE:
        if (data != nullptr && size == sizeof g_mode) std::memcpy(&g_mode, data, sizeof g_mode);
        break;
    case kvscript::CMD_QUIT:
        // Only marks the queue, so this command still gets its answer before main's loop ends.
        PostQuitMessage(0);
        break;
    default:
        break;
    }
}

LRESULT OnInfoServer(WPARAM wParam, LPARAM lParam) {
    // Logged before the mode is applied, so the tick is the arrival time and does not include
    // DisconnectDelay.
    g_log.push_back({static_cast<int32_t>(wParam), static_cast<uint32_t>(lParam), GetTickCount()});
    const HWND w = reinterpret_cast<HWND>(lParam);
    switch (static_cast<int32_t>(wParam)) {
    case kv::ISC_CONNECT:
        if (g_mode.Accept && w != nullptr) {
            g_client = w;
            // Posted, so the connect call returns without waiting for the client to handle the
            // acceptance.
            PostMessageA(w, g_wmInfoServer, kv::ISC_ACCEPT, reinterpret_cast<LPARAM>(g_window));
        }
        return 1;
    case kv::ISC_DISCONNECT:
        if (g_mode.DisconnectNotify != 0) {
            const HWND notify = reinterpret_cast<HWND>(static_cast<uintptr_t>(g_mode.DisconnectNotify));
            // Cleared before the send, because this thread can receive other sent messages while
            // it waits, and a second disconnect would notify again.
            g_mode.DisconnectNotify = 0;  // once
            DWORD_PTR result = 0;
            SendMessageTimeoutA(notify, g_mode.NotifyMessage, 0, 0, SMTO_NORMAL, 5000, &result);
        }
        // Blocks the only thread: a client that sent its disconnect waits this long, and no
        // control command is handled meanwhile.
        if (g_mode.DisconnectDelay) Sleep(g_mode.DisconnectDelay);
        // A disconnect naming another window is logged but leaves the current client connected.
        if (w != nullptr && w == g_client) {
            if (g_mode.DropOnDisconnect && IsWindow(w)) SendMessageA(w, g_wmInfoServer, kv::ISC_DROP, 0);
            g_client = nullptr;
        }
        return 1;
    default:
        return 1;
    }
}

// The server window's messages; the window procedure guards them.
struct ServerWindow {
    void OnMessage(kv::WindowMessage& m) {
        // The zero check keeps message 0 (WM_NULL) from being taken for a server command if
        // registration failed.
        if (g_wmInfoServer != 0 && m.Msg == g_wmInfoServer) {
            m.Result = OnInfoServer(m.WParam, m.LParam);
            return;
        }
        switch (m.Msg) {
        case WM_COPYDATA:
            if (m.LParam) RunCommand(reinterpret_cast<const COPYDATASTRUCT*>(m.LParam));
            // Says only that the command arrived: one dropped for a wrong size gets 1 as well.
            m.Result = 1;
            break;
        case kvscript::QUERY_LOG_COUNT:
            m.Result = static_cast<LRESULT>(g_log.size());
            break;
        case kvscript::QUERY_LOG_ENTRY: {
            if (m.WParam >= g_log.size()) break;
            const kvscript::Logged& e = g_log[m.WParam];
            if (m.LParam == kvscript::FIELD_COMMAND)
                m.Result = e.Command;
            else if (m.LParam == kvscript::FIELD_LPARAM)
                m.Result = static_cast<LRESULT>(e.LParam);
            else
                m.Result = static_cast<LRESULT>(e.Tick);
            break;
        }
        case kvscript::QUERY_CLIENT:
            m.Result = reinterpret_cast<LRESULT>(g_client);
            break;
        default:
            m.Result = kv::DefaultResult(m);
            break;
        }
    }
};

}  // namespace

// argv[1] is the window title and the optional argv[2] the decimal id of the process to outlive.
// Exits with 2 when the title is missing, 4 when there is no window, and 0 after a normal end.
int main(int argc, char** argv) {
    if (argc < 2) return 2;
    kv::UniqueHandle parent;
    if (argc >= 3)
        parent.reset(OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(std::strtoul(argv[2], nullptr, 10))));
    g_wmInfoServer = RegisterWindowMessageA(kv::WINAMP_SERVER_MESSAGE);
    // Declared before the window, so it is destroyed after the window that calls it.
    ServerWindow handler;
    kv::BoundWindow window;
    if (!window.Create(GetModuleHandleA(nullptr), {kvscript::WINDOW_CLASS, argv[1], 0},
                       kv::WindowHandler::Bind<&ServerWindow::OnMessage>(&handler)))
        return 4;
    g_window = window.get();
    const HANDLE waitFor = parent.get();
    for (;;) {
        const DWORD n = waitFor ? 1 : 0;
        const DWORD r = MsgWaitForMultipleObjects(n, &waitFor, FALSE, 500, QS_ALLINPUT);
        // Without a parent n is 0, and WAIT_OBJECT_0 then means that input arrived, hence the test
        // of n.
        if (n && r == WAIT_OBJECT_0) break;  // the test is gone
        MSG msg;
        bool quit = false;
        // Peeking also delivers messages sent by other processes, such as WM_COPYDATA. After
        // WM_QUIT the rest of the queue is still handled before the loop ends.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) quit = true;
            DispatchMessageA(&msg);
        }
        if (quit) break;
    }
    window.Destroy();
    return 0;
}
