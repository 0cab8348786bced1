/*
 * Routes the messages of a hidden window to a method of its owner. AllocateHWnd stores a heap copy
 * of the bound method in the window's user data, the window procedure calls through it, and
 * DeallocateHWnd takes it out and frees it. UtilityWindow ties that pair to an object's lifetime.
 */
#include "winamp-infoserver/hidden_window.h"

#include <new>
#include <stdexcept>

#include "winamp-infoserver/module.h"

namespace kv {
namespace {

const char kClassName[] = "TPUtilWindow";

LRESULT CALLBACK UtilityWindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    ModuleCall busy;  // the handlers wait in sends to the client
    try {
        auto* method = reinterpret_cast<WindowMethod*>(GetWindowLongPtrA(wnd, GWLP_USERDATA));
        // Messages sent during creation and destruction arrive while no method is attached and get
        // the default handling.
        if (method == nullptr) return DefWindowProcA(wnd, msg, wParam, lParam);
        ControlMessage m = {msg, wParam, lParam, 0};
        method->call(method->object, m);
        return m.Result;
    } catch (...) {
        // No exception may unwind through the system's call into this procedure.
        return 0;
    }
}

}  // namespace

HWND AllocateHWnd(WindowMethod method) {
    HINSTANCE instance = ModuleInstance();
    WNDCLASSA wc = {};
    wc.lpfnWndProc = UtilityWindowProc;
    wc.hInstance = instance;
    wc.lpszClassName = kClassName;
    RegisterClassA(&wc);  // already there while another window of the class lives

    auto* delivery = new (std::nothrow) WindowMethod(method);
    if (delivery == nullptr) return nullptr;
    HWND wnd =
        CreateWindowExA(WS_EX_TOOLWINDOW, kClassName, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr);
    if (wnd == nullptr) {
        delete delivery;
        UnregisterClassA(kClassName, instance);
        return nullptr;
    }
    SetWindowLongPtrA(wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(delivery));
    return wnd;
}

void DeallocateHWnd(HWND wnd) {
    if (wnd == nullptr) return;
    // Detached before DestroyWindow, so the messages of the destruction cannot reach the owner or
    // the freed copy.
    auto* delivery = reinterpret_cast<WindowMethod*>(SetWindowLongPtrA(wnd, GWLP_USERDATA, 0));
    DestroyWindow(wnd);
    delete delivery;
    // The class must not outlive the library; this fails while other windows use it.
    UnregisterClassA(kClassName, ModuleInstance());
}

UtilityWindow::UtilityWindow(WindowMethod method) : wnd_(AllocateHWnd(method)) {
    if (wnd_ == nullptr) throw std::runtime_error("hidden window not created");
}

void UtilityWindow::reset() {
    // The member is cleared first, which makes a repeated reset, or the destructor after one, do
    // nothing.
    HWND w = wnd_;
    wnd_ = nullptr;
    DeallocateHWnd(w);
}

}  // namespace kv
