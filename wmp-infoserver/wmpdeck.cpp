/*
 * Gives the plug-in object its life cycle: a hidden window from construction on, a player core
 * that comes and goes through SetCore, and an orderly farewell on the last release. Window
 * messages enter through OnWindowMessage, which hands protocol messages and timer ticks to the
 * serving code. Handlers that may wait in a send hold a Busy, and closing_ turns away whatever
 * arrives once the release has begun.
 */
#include "wmp-infoserver/wmpdeck.h"

#include <ocidl.h>

#include "common/guard.h"
#include "common/module.h"
#include "protocol/infoserver.h"
#include "protocol/window_tree.h"

namespace wmpdeck {
namespace {

UINT g_infoServer = 0;

}  // namespace

UINT InfoServerMessage() { return g_infoServer; }

CWmpdeck::CWmpdeck(IUnknown* outer) : ComObject(outer) {
    // Registered once for the process and reused by later objects; after a failure it stays 0, so
    // the next object tries again.
    if (g_infoServer == 0) g_infoServer = RegisterWindowMessageA(kv::WMP_SERVER_MESSAGE);
}

CWmpdeck::~CWmpdeck() {
    EventsConnection.reset();
    Core.reset();
}

HRESULT CWmpdeck::FinalConstruct() {
    // Without a window the object still lives; it just cannot be reached.
    window_.Create(kv::ModuleInstance(), kv::WindowParams{SERVER_CLASS, "", WS_POPUP, WS_EX_TOOLWINDOW},
                   kv::WindowHandler::Bind<&CWmpdeck::OnWindowMessage>(this));
    return S_OK;
}

void CWmpdeck::FinalRelease() {
    Busy busy(*this);  // its own time for the drop; the count stays far from zero meanwhile
    // Set before the drop, because that send can wait and let further messages in, which must then
    // find the object closed.
    closing_ = true;
    DisconnectClient(ClientWnd);
    StopPollTimer();  // also when a client got in during the drop
    ClientWnd = nullptr;
    // A hello with 0 instead of a window announces the departure.
    if (ServerWnd() != nullptr) kv::BroadcastServerMessage(g_infoServer, kv::ISC_HELLO, 0);
    window_.Destroy();  // and the class, unless another object's window still uses it
    DetachCore();
}

STDMETHODIMP CWmpdeck::SetCore(IWMPCore* core) {
    return kv::GuardedHr([&]() -> HRESULT {
        Busy busy(*this);
        // Comes before the null check, so SetCore(nullptr) means detach, and a second core never
        // leaves the first one subscribed.
        DetachCore();
        if (core == nullptr || closing_) return S_OK;
        Core = kv::ComPtr<IWMPCore>::Copy(core);
        kv::ComPtr<IConnectionPointContainer> container;
        HRESULT hr = Core.As(container);
        if (SUCCEEDED(hr)) {
            kv::ComPtr<IConnectionPoint> point;
            hr = container->FindConnectionPoint(__uuidof(IWMPEvents), point.put());
            if (SUCCEEDED(hr) && !point) hr = E_POINTER;
            if (SUCCEEDED(hr)) {
                DWORD cookie = 0;
                hr = point->Advise(static_cast<IWMPEvents*>(this), &cookie);
                if (SUCCEEDED(hr)) {
                    // Kept only after Advise succeeded, so DetachCore never cancels a subscription
                    // that was not made.
                    EventsConnection = std::move(point);
                    AdviseCookie = cookie;
                    advised_ = true;
                }
            }
        }
        if (SUCCEEDED(hr) && ServerWnd() != nullptr)
            kv::BroadcastServerMessage(g_infoServer, kv::ISC_HELLO, reinterpret_cast<LPARAM>(ServerWnd()));
        return hr;
    });
}

void CWmpdeck::DetachCore() {
    // The members are emptied before Unadvise calls out to the player, so a nested call finds no
    // subscription left to cancel twice.
    kv::ComPtr<IConnectionPoint> point = std::move(EventsConnection);
    const bool advised = advised_;
    const DWORD cookie = AdviseCookie;
    advised_ = false;
    AdviseCookie = 0;
    if (point && advised) point->Unadvise(cookie);
    point.reset();
    Core.reset();
}

STDMETHODIMP CWmpdeck::Create(HWND, HWND*) { return E_NOTIMPL; }
STDMETHODIMP CWmpdeck::Destroy() { return E_NOTIMPL; }
STDMETHODIMP CWmpdeck::DisplayPropertyPage(HWND) { return E_NOTIMPL; }
STDMETHODIMP CWmpdeck::GetProperty(const WCHAR*, VARIANT* property) {
    return property == nullptr ? E_POINTER : E_NOTIMPL;
}
STDMETHODIMP CWmpdeck::SetProperty(const WCHAR*, const VARIANT*) { return E_NOTIMPL; }
STDMETHODIMP CWmpdeck::TranslateAccelerator(LPMSG) { return E_NOTIMPL; }

void CWmpdeck::OnWindowMessage(kv::WindowMessage& m) {
    // Without the test for 0, a failed registration would make WM_NULL, whose number is 0, pass
    // for a protocol message.
    if (g_infoServer != 0 && m.Msg == g_infoServer) {
        Busy busy(*this);
        m.Result = closing_ ? 1 : OnServerMessage(m.WParam, m.LParam);
    } else if (m.Msg == WM_TIMER) {
        Busy busy(*this);
        m.Result = closing_ ? 0 : OnTimer(m.WParam);
    } else if (m.Msg == WM_CLOSE) {
        m.Result = 0;  // only its object ends the window
    } else {
        m.Result = kv::DefaultResult(m);
    }
}

HRESULT CreateWmpdeck(IUnknown* outer, REFIID riid, void** ppv) {
    return kv::CreateAggregatableComObject<CWmpdeck>(outer, riid, ppv);
}

}  // namespace wmpdeck
