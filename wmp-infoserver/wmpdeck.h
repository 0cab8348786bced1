// CWmpdeck: the player's background UI plug-in. It takes the player core in
// SetCore, subscribes to the core's IWMPEvents, and serves the info-server
// window protocol under "kvWMP9Server" from its hidden "WMP9_LCD_SERVER"
// window, which is bound to this object alone.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

#include "common/com/com_object.h"
#include "common/com/com_ptr.h"
#include "common/window.h"
#include "wmp-infoserver/plugin_ui.h"

namespace wmpdeck {

constexpr const char SERVER_CLASS[] = "WMP9_LCD_SERVER";
// ms the sends to the client may take together within one handler, so that
// a client answering each just under a per-send bound cannot hold the player.
constexpr DWORD CLIENT_SEND_TIMEOUT = 5000;

// The registered WM_INFOSERVER number, 0 before the first object (or when the
// registration failed).
UINT InfoServerMessage();

class CWmpdeck final : public kv::ComObject<CWmpdeck, IWMPEvents, IWMPPluginUI> {
public:
    explicit CWmpdeck(IUnknown* outer);
    ~CWmpdeck() override;

    HRESULT FinalConstruct() override;
    void FinalRelease() override;

    // IWMPPluginUI
    STDMETHODIMP SetCore(IWMPCore* core) override;
    STDMETHODIMP Create(HWND parent, HWND* window) override;
    STDMETHODIMP Destroy() override;
    STDMETHODIMP DisplayPropertyPage(HWND parent) override;
    STDMETHODIMP GetProperty(const WCHAR* name, VARIANT* property) override;
    STDMETHODIMP SetProperty(const WCHAR* name, const VARIANT* property) override;
    STDMETHODIMP TranslateAccelerator(LPMSG message) override;

    // IWMPEvents, in the interface's order (events.cpp)
    void STDMETHODCALLTYPE OpenStateChange(LONG state) override;
    void STDMETHODCALLTYPE PlayStateChange(LONG state) override;
    void STDMETHODCALLTYPE AudioLanguageChange(LONG) override {}
    void STDMETHODCALLTYPE StatusChange() override {}
    void STDMETHODCALLTYPE ScriptCommand(BSTR, BSTR) override {}
    void STDMETHODCALLTYPE NewStream() override {}
    void STDMETHODCALLTYPE Disconnect(LONG) override {}
    void STDMETHODCALLTYPE Buffering(VARIANT_BOOL) override {}
    void STDMETHODCALLTYPE Error() override {}
    void STDMETHODCALLTYPE Warning(LONG, LONG, BSTR) override {}
    void STDMETHODCALLTYPE EndOfStream(LONG) override {}
    void STDMETHODCALLTYPE PositionChange(double oldPosition, double newPosition) override;
    void STDMETHODCALLTYPE MarkerHit(LONG) override {}
    void STDMETHODCALLTYPE DurationUnitChange(LONG) override {}
    void STDMETHODCALLTYPE CdromMediaChange(LONG) override {}
    void STDMETHODCALLTYPE PlaylistChange(IDispatch*, WMPPlaylistChangeEventType) override {}
    void STDMETHODCALLTYPE CurrentPlaylistChange(WMPPlaylistChangeEventType) override {}
    void STDMETHODCALLTYPE CurrentPlaylistItemAvailable(BSTR) override {}
    void STDMETHODCALLTYPE MediaChange(IDispatch*) override {}
    void STDMETHODCALLTYPE CurrentMediaItemAvailable(BSTR) override {}
    void STDMETHODCALLTYPE CurrentItemChange(IDispatch*) override {}
    void STDMETHODCALLTYPE MediaCollectionChange() override {}
    void STDMETHODCALLTYPE MediaCollectionAttributeStringAdded(BSTR, BSTR) override {}
    void STDMETHODCALLTYPE MediaCollectionAttributeStringRemoved(BSTR, BSTR) override {}
    void STDMETHODCALLTYPE MediaCollectionAttributeStringChanged(BSTR, BSTR, BSTR) override {}
    void STDMETHODCALLTYPE PlaylistCollectionChange() override {}
    void STDMETHODCALLTYPE PlaylistCollectionPlaylistAdded(BSTR) override {}
    void STDMETHODCALLTYPE PlaylistCollectionPlaylistRemoved(BSTR) override {}
    void STDMETHODCALLTYPE PlaylistCollectionPlaylistSetAsDeleted(BSTR, VARIANT_BOOL) override {}
    void STDMETHODCALLTYPE ModeChange(BSTR, VARIANT_BOOL) override {}
    void STDMETHODCALLTYPE MediaError(IDispatch*) override {}
    void STDMETHODCALLTYPE OpenPlaylistSwitch(IDispatch*) override {}
    void STDMETHODCALLTYPE DomainChange(BSTR) override {}
    void STDMETHODCALLTYPE SwitchedToPlayerApplication() override {}
    void STDMETHODCALLTYPE SwitchedToControl() override {}
    void STDMETHODCALLTYPE PlayerDockedStateChange() override {}
    void STDMETHODCALLTYPE PlayerReconnect() override {}
    void STDMETHODCALLTYPE Click(short, short, LONG, LONG) override {}
    void STDMETHODCALLTYPE DoubleClick(short, short, LONG, LONG) override {}
    void STDMETHODCALLTYPE KeyDown(short, short) override {}
    void STDMETHODCALLTYPE KeyPress(short) override {}
    void STDMETHODCALLTYPE KeyUp(short, short) override {}
    void STDMETHODCALLTYPE MouseDown(short, short, LONG, LONG) override {}
    void STDMETHODCALLTYPE MouseMove(short, short, LONG, LONG) override {}
    void STDMETHODCALLTYPE MouseUp(short, short, LONG, LONG) override {}

private:
    // Holds the object for one handler: a release that comes while the
    // handler waits in a send deletes the object only when it returns. The
    // outermost one starts the handler's time for sends.
    class Busy {
    public:
        explicit Busy(CWmpdeck& owner) : owner_(owner) {
            owner_.InternalAddRef();
            if (owner_.busyDepth_++ == 0) owner_.burstStart_ = GetTickCount();
        }
        ~Busy() {
            --owner_.busyDepth_;
            owner_.InternalRelease();
        }
        Busy(const Busy&) = delete;
        Busy& operator=(const Busy&) = delete;

    private:
        CWmpdeck& owner_;
    };

    void DetachCore();
    // What is left of the handler's time for sends; 0 when it is spent.
    DWORD SendBudget() const;
    void SendToClient(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    HWND ServerWnd() const { return window_.get(); }
    void OnWindowMessage(kv::WindowMessage& m);

    // Protocol serving (serving.cpp)
    LRESULT OnServerMessage(WPARAM wParam, LPARAM lParam);
    LRESULT OnTimer(WPARAM timer);
    void ConnectClient(HWND window);
    void DisconnectClient(HWND window);
    void StopPollTimer();
    void PostToClient(UINT message, WPARAM wParam, LPARAM lParam);
    void SendCopyData(uint32_t code, uint32_t byteCount, const void* data);
    void SendString(uint32_t code, BSTR text);
    void SendMediaInfo();
    void SendPlayerStatus();
    void PostPosition(int32_t seconds);

    kv::BoundWindow window_;
    HWND ClientWnd = nullptr;
    UINT_PTR PollTimer = 0;
    double LastPosition = 0.0;
    kv::ComPtr<IWMPCore> Core;
    kv::ComPtr<IConnectionPoint> EventsConnection;
    DWORD AdviseCookie = 0;
    bool advised_ = false;  // Advise succeeded (its cookie may be 0)
    bool closing_ = false;  // FinalRelease has begun: handlers return at once
    int busyDepth_ = 0;
    DWORD burstStart_ = 0;  // GetTickCount when the outermost handler began
};

HRESULT CreateWmpdeck(IUnknown* outer, REFIID riid, void** ppv);

// The player's UTF-16 text in the thread's ANSI code page, at any length.
std::string AnsiText(BSTR text);

}  // namespace wmpdeck
