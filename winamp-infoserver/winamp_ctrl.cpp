#include "winamp-infoserver/winamp_ctrl.h"

#include <stdexcept>

#include "common/guard.h"
#include "common/module.h"
#include "protocol/infoserver.h"
#include "protocol/window_tree.h"
#include "winamp-infoserver/control_codes.h"
#include "winamp-infoserver/winamp_api.h"

namespace kv {
namespace {

// Process-wide state of the one subclass of Winamp's main window.
TWinAMPCtrl* ObserverHead = nullptr;  // newest observer
int32_t ObserverCount = 0;
WNDPROC PrevWinampWndProc = nullptr;  // non-null while our subclass is installed
HWND SubclassedWnd = nullptr;         // the window that carries it
UINT InfoServerMsg = 0;

// The control's window: a hidden top-level tool window that is never shown.
const WindowParams UTILITY_WINDOW = {"TPUtilWindow", "", WS_POPUP, WS_EX_TOOLWINDOW, nullptr, nullptr};

void DispatchToObserver(TWinAMPCtrl* observer, ControlMessage& message) { observer->WinampMessage(message); }

LRESULT CALLBACK WinampSubclassProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    ModuleCall busy;  // Winamp may quit and unload the plug-in inside its own procedure
    ControlMessage m = {wnd, msg, wParam, lParam, 0};
    // An exception ends this message for the observers, never for Winamp.
    Guarded([&] {
        if (ObserverHead != nullptr) DispatchToObserver(ObserverHead, m);
    });
    // Winamp sees every message, unchanged, after the observers; its answer counts.
    if (PrevWinampWndProc != nullptr) return CallWindowProcA(PrevWinampWndProc, wnd, msg, wParam, lParam);
    return m.Result;
}

bool SubclassIsOnTop() {
    return reinterpret_cast<WNDPROC>(GetWindowLongPtrA(SubclassedWnd, GWLP_WNDPROC)) == WinampSubclassProc;
}

int8_t LowCode(uintptr_t value) { return static_cast<int8_t>(value & 0xFF); }

}  // namespace

UINT InfoServerMessage() { return InfoServerMsg; }

TWinAMPCtrl::TWinAMPCtrl(HWND winampWnd) : WinampWnd(winampWnd) {
    if (!window_.Create(ModuleInstance(), UTILITY_WINDOW, WindowHandler::Bind<&TWinAMPCtrl::WndProc>(this)))
        throw std::runtime_error("hidden window not created");
    Wnd = window_.get();
    SetWindowTextA(Wnd, "TWinAMPCtrl");
    membership_.self = this;
    if (!HookWinamp()) ShowHookFailure();
    if (InfoServerMsg == 0) {
        InfoServerMsg = RegisterWindowMessageA(WINAMP_SERVER_MESSAGE);
        BroadcastServerMessage(InfoServerMsg, ISC_HELLO, reinterpret_cast<LPARAM>(Wnd));
    }
}

TWinAMPCtrl::~TWinAMPCtrl() {
    BroadcastServerMessage(InfoServerMsg, ISC_HELLO, 0);
    UnhookWinamp();
    window_.Destroy();  // queued codes for the window are lost with it
    Wnd = nullptr;
}

void TWinAMPCtrl::ShowHookFailure() {
    char path[255];
    DWORD n = GetModuleFileNameA(ModuleInstance(), path, sizeof path);  // 0 on failure
    std::string name(path, n < sizeof path ? n : sizeof path);
    size_t slash = name.find_last_of('\\');
    if (slash != std::string::npos) name.erase(0, slash + 1);
    MessageBoxA(nullptr, "TWinAMPCtrl::TWinAMPCtrl() failed!!!", name.c_str(), MB_OK);
}

bool TWinAMPCtrl::HookWinamp() {
    if (inChain_) return true;
    if (PrevWinampWndProc != nullptr && ObserverCount == 0 && !IsWindow(SubclassedWnd)) {
        PrevWinampWndProc = nullptr;  // a pass-through left on a window that is gone
        SubclassedWnd = nullptr;
    }
    if (PrevWinampWndProc == nullptr) {
        if (WinampWnd == nullptr) return false;
        auto prev = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(WinampWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(WinampSubclassProc)));
        if (prev == nullptr) return false;  // not subclassed: stay out of the chain
        PrevWinampWndProc = prev;
        SubclassedWnd = WinampWnd;
        Next = nullptr;
        ObserverHead = this;
        ObserverCount = 1;
    } else {
        // The newest observer sees each message first.
        Next = ObserverHead;
        ObserverHead = this;
        ++ObserverCount;
    }
    inChain_ = true;
    return true;
}

void TWinAMPCtrl::UnhookWinamp() { LeaveChain(); }

void TWinAMPCtrl::LeaveChain() {
    if (!inChain_) return;
    inChain_ = false;
    for (TWinAMPCtrl** link = &ObserverHead; *link != nullptr; link = &(*link)->Next) {
        if (*link == this) {
            *link = Next;
            break;
        }
    }
    Next = nullptr;
    if (--ObserverCount > 0) return;
    ObserverHead = nullptr;
    ObserverCount = 0;
    if (!IsWindow(SubclassedWnd)) {
        // The window is gone, and with it every call into the subclass.
    } else if (SubclassIsOnTop()) {
        SetWindowLongPtrA(SubclassedWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(PrevWinampWndProc));
    } else {
        // Someone subclassed on top of us and calls us as its previous procedure:
        // stay as a pass-through and keep the code loaded for good.
        PinModule();
        return;
    }
    PrevWinampWndProc = nullptr;
    SubclassedWnd = nullptr;
}

void TWinAMPCtrl::WinampMessage(ControlMessage& m) {
    if (m.Msg == WM_COMMAND) {
        const uint32_t command = static_cast<uint32_t>(m.WParam);
        if (int8_t button = ButtonForCommand(command)) {
            PostButtonEvent(button);
            PostStateEvent(ISV_BUTTON_USED);
        } else if (int8_t state = StateForCommand(command)) {
            PostStateEvent(state);
        }
    } else if (m.Msg == winamp::WM_REQUEST) {
        if (int8_t state = StateForRequest(static_cast<int32_t>(m.WParam), static_cast<int32_t>(m.LParam)))
            PostStateEvent(state);
    }
    if (Next != nullptr) Next->WinampMessage(m);
}

void TWinAMPCtrl::PostButtonEvent(int8_t code) {
    if (OnButton && Wnd != nullptr) PostMessageA(Wnd, WM_CTRL_BUTTON, 0, static_cast<LPARAM>(code));
}

void TWinAMPCtrl::PostStateEvent(int8_t code) {
    if (OnState && Wnd != nullptr) PostMessageA(Wnd, WM_CTRL_STATE, 0, static_cast<LPARAM>(code));
}

void TWinAMPCtrl::WndProc(ControlMessage& m) {
    switch (m.Msg) {
    case WM_TIMER:
        if (OnState) OnState(this, WinampWnd, LowCode(m.WParam));
        return;
    case WM_CTRL_BUTTON:
        if (OnButton) OnButton(this, WinampWnd, LowCode(static_cast<uintptr_t>(m.LParam)));
        return;
    case WM_CTRL_STATE:
        if (OnState) OnState(this, WinampWnd, LowCode(static_cast<uintptr_t>(m.LParam)));
        return;
    case WM_CLOSE:  // DefWindowProcA would destroy it: only its owner does
        return;
    default:
        break;
    }
    // A failed registration (0) must not route WM_NULL to the server.
    if (InfoServerMsg != 0 && m.Msg == InfoServerMsg) {
        m.Result = OnMessage ? OnMessage(this, WinampWnd, m.WParam, m.LParam) : 0;
        return;
    }
    m.Result = DefaultResult(m);
}

}  // namespace kv
