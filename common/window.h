// The one way a window is tied to its object: a window of our own class whose
// procedure hands every message to a bound handler. The handler is bound after
// CreateWindowExA returns and cleared before DestroyWindow; messages outside
// that span go to DefWindowProcA.
#pragma once
#include <windows.h>

#include "common/delegate.h"

namespace kv {

// One window message as a handler sees it; Result is the window's answer (0
// unless the handler sets it). A handler that wants the default processing
// sets Result = DefaultResult(m).
struct WindowMessage {
    HWND Wnd;
    UINT Msg;
    WPARAM WParam;
    LPARAM LParam;
    LRESULT Result;
};

inline LRESULT DefaultResult(const WindowMessage& m) { return DefWindowProcA(m.Wnd, m.Msg, m.WParam, m.LParam); }

using WindowHandler = Delegate<void(WindowMessage&)>;

struct WindowParams {
    const char* ClassName;
    const char* Title = "";
    DWORD Style = WS_POPUP;
    DWORD ExStyle = 0;
    HWND Parent = nullptr;  // HWND_MESSAGE for a message-only window
    HMENU Menu = nullptr;   // the child id of a child window
};

// Owns one bound window. Not movable: the window holds its address.
class BoundWindow {
public:
    BoundWindow() = default;
    ~BoundWindow() { Destroy(); }
    BoundWindow(const BoundWindow&) = delete;
    BoundWindow& operator=(const BoundWindow&) = delete;

    // Registers the class in instance when it is not there yet, creates the
    // window and binds handler to it. False when no window was made.
    bool Create(HINSTANCE instance, const WindowParams& params, WindowHandler handler);

    // Unbinds and destroys the window, then unregisters its class (which fails,
    // harmlessly, while other windows of the class live). Safe to call twice.
    void Destroy();

    HWND get() const { return wnd_; }

private:
    friend LRESULT CALLBACK BoundWindowProc(HWND, UINT, WPARAM, LPARAM);

    HWND wnd_ = nullptr;
    WindowHandler handler_;
    HINSTANCE instance_ = nullptr;
    const char* className_ = nullptr;
};

// The class procedure of every bound window.
LRESULT CALLBACK BoundWindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Registers a window class with the bound-window procedure (or proc) unless it exists.
bool EnsureWindowClass(HINSTANCE instance, const char* className, WNDPROC proc = BoundWindowProc);

}  // namespace kv
