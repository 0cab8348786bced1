// The control's hidden window: a top-level tool window that is never shown,
// whose messages go to a bound method of its owner.
#pragma once
#include <windows.h>

namespace kv {

// One window message as the control sees it; Result is the window's answer.
struct ControlMessage {
    UINT Msg;
    WPARAM WParam;
    LPARAM LParam;
    LRESULT Result;
};

// A bound method: an object and one of its methods taking a ControlMessage.
struct WindowMethod {
    void* object;
    void (*call)(void* object, ControlMessage& message);
};

template <class T, void (T::*Method)(ControlMessage&)>
WindowMethod BindWindowMethod(T* object) {
    return {object, [](void* o, ControlMessage& m) { (static_cast<T*>(o)->*Method)(m); }};
}

// Creates a hidden top-level window of class "TPUtilWindow" (WS_EX_TOOLWINDOW,
// WS_POPUP, no size, no parent, empty title). Once created, each of its
// messages goes to method as a ControlMessage with Result 0, and Result is
// answered. Returns 0 when the window cannot be created.
HWND AllocateHWnd(WindowMethod method);

// Ends the delivery and destroys the window.
void DeallocateHWnd(HWND wnd);

// Owns one window of AllocateHWnd; construction throws when none can be made.
class UtilityWindow {
public:
    explicit UtilityWindow(WindowMethod method);
    ~UtilityWindow() { reset(); }
    UtilityWindow(const UtilityWindow&) = delete;
    UtilityWindow& operator=(const UtilityWindow&) = delete;

    HWND get() const { return wnd_; }
    void reset();

private:
    HWND wnd_;
};

}  // namespace kv
