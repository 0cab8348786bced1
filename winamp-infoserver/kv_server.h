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

class TKvWinampServer {
public:
    // Throws when the control cannot be built; nothing is left behind then.
    explicit TKvWinampServer(HWND winampWnd);
    ~TKvWinampServer();
    TKvWinampServer(const TKvWinampServer&) = delete;
    TKvWinampServer& operator=(const TKvWinampServer&) = delete;

    // Handlers bound into the control's slots.
    void OnButtonEvent(TWinAMPCtrl* sender, HWND winampWnd, int8_t code);
    void OnStateEvent(TWinAMPCtrl* sender, HWND winampWnd, int8_t code);
    LRESULT OnServerMessage(TWinAMPCtrl* sender, HWND winampWnd, WPARAM wParam, LPARAM lParam);

    void ConnectClient(HWND window);
    void DisconnectClient(HWND window);
    void PostToClient(UINT message, WPARAM wParam, LPARAM lParam);
    void PostValueToClient(int32_t code, int32_t value);
    void SendCopyData(uint32_t code, uint32_t byteCount, const void* data);
    void SendString(uint32_t code, const std::string& text);
    void SendPlayerStatus();
    void SetVisMode(uint32_t mode);

private:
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
};

// Fetches Winamp's analyser functions (request 800) for the visualisation.
void LoadAnalyserFunctions(HWND winampWnd);

}  // namespace kv
