// TKvWinampServer: the one info-server object of the plug-in. It owns the
// control, whose hidden window is the server window, serves one client over
// the info-server protocol, pushes Winamp's changes, reports the position on
// IDT_POLL and feeds the visualisation levels on IDT_VIS.
#pragma once
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "winamp-infoserver/winamp_ctrl.h"

namespace kv {

// A visualisation record waits for the client at most this long; one that
// timed out holds that client's visualisation records back for VIS_PAUSE.
constexpr UINT VIS_SEND_TIMEOUT = 100;
constexpr DWORD VIS_PAUSE = 1000;

class TKvWinampServer {
public:
    // Throws when the control cannot be built; nothing is left behind then.
    explicit TKvWinampServer(HWND winampWnd);
    TKvWinampServer(const TKvWinampServer&) = delete;
    TKvWinampServer& operator=(const TKvWinampServer&) = delete;

    // Ends the server (null: nothing). Winamp may quit while a handler of the
    // server waits in a send: the server is shut down at once and deleted when
    // its outermost handler returns.
    static void Quit(TKvWinampServer* server);

    // Handlers bound into the control's slots.
    void OnButtonEvent(TWinAMPCtrl* sender, HWND winampWnd, int8_t code);
    void OnStateEvent(TWinAMPCtrl* sender, HWND winampWnd, int8_t code);
    LRESULT OnServerMessage(TWinAMPCtrl* sender, HWND winampWnd, WPARAM wParam, LPARAM lParam);

    void ConnectClient(HWND window);
    void DisconnectClient(HWND window);
    void PostToClient(UINT message, WPARAM wParam, LPARAM lParam);
    void PostValueToClient(int32_t code, int32_t value);
    // The sends return false when the running handler is to send no more:
    // the server was shut down meanwhile, or a send to this client timed out.
    bool SendCopyData(uint32_t code, uint32_t byteCount, const void* data, UINT timeoutMs = CLIENT_SEND_TIMEOUT);
    bool SendString(uint32_t code, const std::string& text);
    bool SendPlayerStatus();
    void SetVisMode(uint32_t mode);

private:
    // Counts the running handlers of the server; the last one to return
    // deletes a server that quit meanwhile.
    class HandlerScope {
    public:
        explicit HandlerScope(TKvWinampServer* server) : server_(server) { ++server_->handlers_; }
        ~HandlerScope();
        HandlerScope(const HandlerScope&) = delete;
        HandlerScope& operator=(const HandlerScope&) = delete;

    private:
        TKvWinampServer* server_;
    };

    ~TKvWinampServer();
    // Drops the client, stops the timers and unbinds the handlers; a second call does nothing.
    void Shutdown();
    bool SendToClient(UINT message, WPARAM wParam, LPARAM lParam, UINT timeoutMs);  // as SendCopyData
    void SendVisRecord(uint32_t code, uint32_t byteCount, const void* data);
    HWND ServerWnd() const { return Ctrl->Wnd; }
    void SendTitle();
    void PushTitle();
    void PollTick();
    void VisTick();

    HWND WinampWnd;
    HWND ClientWnd = nullptr;
    std::string LastTitle;
    uint32_t VisMode = 0;
    UINT_PTR VisTimer = 0;
    UINT_PTR PollTimer = 0;
    int32_t LastPosition = 0;
    std::unique_ptr<TWinAMPCtrl> Ctrl;

    int handlers_ = 0;             // handlers of this server on the stack
    bool shutDown_ = false;        // Shutdown ran
    bool deleteWhenIdle_ = false;  // quit while a handler ran
    uint32_t connects_ = 0;        // ConnectClient calls
    HWND skipClient_ = nullptr;    // a send to it timed out in the running handlers
    HWND visPausedClient_ = nullptr;
    DWORD visPausedAt_ = 0;
};

// Fetches Winamp's analyser functions (request 800) for the visualisation.
void LoadAnalyserFunctions(HWND winampWnd);

}  // namespace kv
