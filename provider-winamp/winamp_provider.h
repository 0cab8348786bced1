// TWinampProvider: the client of the Winamp info server inside the host. Its
// hidden top-level window finds the server by broadcast, asks it for the
// track's data and turns every record and notice into item values.
#pragma once
#include <windows.h>

#include <cstdint>

#include "common/window.h"
#include "provider-winamp/track_values.h"

namespace kvw {

constexpr char PROVIDER_WINDOW_CLASS[] = "TWinampProvider";
constexpr DWORD DISCONNECT_TIMEOUT = 5000;  // ms the detach waits for the server

class TWinampProvider {
public:
    TWinampProvider();
    ~TWinampProvider();
    TWinampProvider(const TWinampProvider&) = delete;
    TWinampProvider& operator=(const TWinampProvider&) = delete;

    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void RequestAll();
    void ServerLost();
    void ResetDisplay();
    void Refresh();
    bool IsConnected() const { return ServerWnd != nullptr; }
    void SetBeatBitmap(HBITMAP b);
    void UpdateBeat(int32_t level);
    static void FormatPlayTime(int32_t seconds, char (&text)[LENGTH_TEXT_SIZE]) { kvw::FormatPlayTime(seconds, text); }

    HWND Wnd = nullptr;
    HWND ServerWnd = nullptr;
    int32_t BeatPeak = 0;

private:
    void OnMessage(kv::WindowMessage& m);
    void Request(uint32_t code);
    HWND TakeQueuedHellos(HWND server);
    bool FromKnownServer(HWND sender) const;
    void OnCopyData(const COPYDATASTRUCT* cds);
    void OnStatus(const void* data, DWORD size);
    HBITMAP DrawBeat(HBITMAP base, const BITMAP& bm, int32_t lit);

    kv::BoundWindow window_;
};

}  // namespace kvw
