/*
 * Ties a window to its BoundWindow through the window's user data. Create() stores the object's
 * address there once the window exists, BoundWindowProc reads it back for each message and calls
 * the handler, and Destroy() takes it out before the window goes. A message that finds no matching
 * owner gets the default processing.
 */
#include "common/window.h"

#include "common/guard.h"
#include "common/module.h"

namespace kv {

bool EnsureWindowClass(HINSTANCE instance, const char* className, WNDPROC proc) {
    WNDCLASSA existing;
    if (GetClassInfoA(instance, className, &existing)) return true;
    WNDCLASSA wc = {};
    wc.lpfnWndProc = proc;
    wc.hInstance = instance;
    wc.lpszClassName = className;
    return RegisterClassA(&wc) != 0;
}

LRESULT CALLBACK BoundWindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    ModuleCall busy;  // handlers may wait in sends to other processes
    // A handler that throws makes the answer 0; the exception must not unwind through the system's
    // calling code.
    return Guarded<LRESULT>(0, [&]() -> LRESULT {
        auto* owner = reinterpret_cast<BoundWindow*>(GetWindowLongPtrA(wnd, GWLP_USERDATA));
        if (owner == nullptr || owner->wnd_ != wnd || !owner->handler_) return DefWindowProcA(wnd, msg, wParam, lParam);
        WindowMessage m = {wnd, msg, wParam, lParam, 0};
        owner->handler_(m);
        return m.Result;
    });
}

bool BoundWindow::Create(HINSTANCE instance, const WindowParams& params, WindowHandler handler) {
    // An object holds one window at a time, and a failed Create() leaves it empty.
    Destroy();
    if (!EnsureWindowClass(instance, params.ClassName)) return false;
    HWND wnd = CreateWindowExA(params.ExStyle, params.ClassName, params.Title, params.Style, 0, 0, 0, 0, params.Parent,
                               params.Menu, instance, nullptr);
    if (wnd == nullptr) {
        UnregisterClassA(params.ClassName, instance);
        return false;
    }
    wnd_ = wnd;
    handler_ = handler;
    instance_ = instance;
    // Only the pointer is kept, so the name must stay valid until Destroy() has used it.
    className_ = params.ClassName;
    SetWindowLongPtrA(wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    return true;
}

void BoundWindow::Destroy() {
    HWND wnd = wnd_;
    if (wnd == nullptr) return;
    // Cleared before DestroyWindow sends its messages, so a nested Destroy() returns at once.
    wnd_ = nullptr;
    handler_.Clear();
    SetWindowLongPtrA(wnd, GWLP_USERDATA, 0);
    DestroyWindow(wnd);
    // The class must not outlive the library.
    UnregisterClassA(className_, instance_);
}

}  // namespace kv
