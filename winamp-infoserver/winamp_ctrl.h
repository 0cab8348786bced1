// TWinAMPCtrl: the info server's link to Winamp's main window and owner of the
// server window. It subclasses Winamp's main window (one subclass shared by all
// live instances through an observer chain), turns Winamp's commands and
// notifications into button and state codes delivered through its own window,
// routes WM_INFOSERVER to the server, and answers the Winamp queries.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

#include "common/delegate.h"
#include "common/window.h"

namespace kv {

class TWinAMPCtrl;

// One message of Winamp's main window or of the control's own window; Result
// is the window's answer.
using ControlMessage = WindowMessage;

// Handler slots: a bound method or nothing, called with the control as sender
// and its WinampWnd before the slot's own arguments.
using ButtonHandler = Delegate<void(TWinAMPCtrl* sender, HWND winampWnd, int8_t code)>;
using StateHandler = Delegate<void(TWinAMPCtrl* sender, HWND winampWnd, int8_t code)>;
using MessageHandler = Delegate<LRESULT(TWinAMPCtrl* sender, HWND winampWnd, WPARAM wParam, LPARAM lParam)>;

// The registered WM_INFOSERVER ("kvWinampServer"); 0 until the first control
// registers it (or when registering failed).
UINT InfoServerMessage();

// Sends from the server to its client are bounded so that a hung client
// cannot hang Winamp.
constexpr UINT CLIENT_SEND_TIMEOUT = 5000;

class TWinAMPCtrl {
public:
    // Throws when the hidden window cannot be created; then nothing is left behind.
    explicit TWinAMPCtrl(HWND winampWnd);
    ~TWinAMPCtrl();
    TWinAMPCtrl(const TWinAMPCtrl&) = delete;
    TWinAMPCtrl& operator=(const TWinAMPCtrl&) = delete;

    virtual void WinampMessage(ControlMessage& message);
    virtual void WndProc(ControlMessage& message);
    virtual bool HookWinamp();
    virtual void UnhookWinamp();
    virtual void PostButtonEvent(int8_t code);
    virtual void PostStateEvent(int8_t code);
    virtual intptr_t SendIPC(int32_t id, intptr_t data);

    // Winamp queries; without a Winamp window they answer 0, false or "".
    int32_t GetPlayState();
    bool IsPlaying();
    bool IsPaused();
    uint32_t GetVolumePercent();
    bool GetShuffle();
    bool GetRepeat();
    int32_t GetPlaylistLength();
    int32_t GetPlaylistPos();
    std::string GetPlaylistTitle(int32_t index);
    std::string GetPlaylistFile(int32_t index);
    std::string GetCurrentTitle();
    std::string GetCurrentFile();
    int32_t GetTrackLength();
    int32_t GetPositionSeconds();
    std::string GetFileTag(const char* fieldName);
    std::string GetTitle();
    std::string GetArtist();
    std::string GetAlbum();

    HWND WinampWnd;
    HWND Wnd = nullptr;
    TWinAMPCtrl* Next = nullptr;
    ButtonHandler OnButton;
    StateHandler OnState;
    MessageHandler OnMessage;

private:
    std::string PlaylistText(int32_t index, int32_t request);
    void ShowHookFailure();
    void LeaveChain();

    // Leaves the observer chain when the control goes, also from a failed
    // constructor; declared after window_, so it runs before the window goes.
    struct ChainMembership {
        TWinAMPCtrl* self = nullptr;
        ~ChainMembership() {
            if (self) self->LeaveChain();
        }
    };

    bool inChain_ = false;
    BoundWindow window_;
    ChainMembership membership_;
};

}  // namespace kv
