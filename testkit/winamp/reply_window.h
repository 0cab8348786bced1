// Test side of the stand-ins' control channels: a message-only window that
// collects their WM_COPYDATA replies, and the command send itself. Every wait
// is bounded.
#pragma once
#include <windows.h>

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "testkit/testutil.h"
#include "testkit/winamp/wire.h"

namespace kvtest {

class ReplyWindow {
public:
    ReplyWindow() {
        static const char* cls = Register();
        hwnd_ = CreateWindowExA(0, cls, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleA(nullptr), nullptr);
        if (hwnd_) SetWindowLongPtrA(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~ReplyWindow() {
        if (hwnd_) DestroyWindow(hwnd_);
    }
    ReplyWindow(const ReplyWindow&) = delete;
    ReplyWindow& operator=(const ReplyWindow&) = delete;

    HWND Wnd() const { return hwnd_; }

    // Takes the oldest reply with this code, pumping messages until one is
    // there, timeoutMs passed, or the sender process ended.
    bool Take(uint32_t code, std::vector<uint8_t>* out, DWORD timeoutMs, HANDLE sender = nullptr) {
        bool got = false;
        PumpUntil(
            [&] {
                for (auto it = inbox_.begin(); it != inbox_.end(); ++it)
                    if (it->first == code) {
                        if (out) out->swap(it->second);
                        inbox_.erase(it);
                        got = true;
                        return true;
                    }
                return sender && WaitForSingleObject(sender, 0) == WAIT_OBJECT_0;
            },
            timeoutMs);
        return got;
    }
    void Forget(uint32_t code) {
        for (auto it = inbox_.begin(); it != inbox_.end();)
            it = it->first == code ? inbox_.erase(it) : it + 1;
    }

private:
    static const char* Register() {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "KvTestReplyWindow";
        RegisterClassA(&wc);
        return wc.lpszClassName;
    }
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
        try {
            if (msg == WM_COPYDATA) {
                ReplyWindow* self = reinterpret_cast<ReplyWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
                const COPYDATASTRUCT* cds = reinterpret_cast<const COPYDATASTRUCT*>(lp);
                if (!self || !cds) return 0;
                const uint8_t* p = static_cast<const uint8_t*>(cds->lpData);
                std::vector<uint8_t> bytes;
                if (p && cds->cbData) bytes.assign(p, p + cds->cbData);
                self->inbox_.emplace_back(static_cast<uint32_t>(cds->dwData), std::move(bytes));
                return 1;
            }
        } catch (...) {
            return 0;
        }
        return DefWindowProcA(hwnd, msg, wp, lp);
    }

    HWND hwnd_ = nullptr;
    std::deque<std::pair<uint32_t, std::vector<uint8_t>>> inbox_;
};

// Sends one control command: WM_COPYDATA with the reply window first in the
// payload, then args. False when the receiver did not answer within timeoutMs.
inline bool SendControl(HWND control, HWND reply, uint32_t code, const wire::Writer& args, LRESULT* result,
                        DWORD timeoutMs = 10000) {
    wire::Writer w;
    w.U32(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(reply)));
    w.Raw(args.Data().data(), args.Data().size());
    COPYDATASTRUCT cds = {code, static_cast<DWORD>(w.Data().size()), const_cast<uint8_t*>(w.Data().data())};
    DWORD_PTR res = 0;
    if (!SendMessageTimeoutA(control, WM_COPYDATA, reinterpret_cast<WPARAM>(reply), reinterpret_cast<LPARAM>(&cds),
                             SMTO_NORMAL, timeoutMs, &res))
        return false;
    if (result) *result = static_cast<LRESULT>(res);
    return true;
}

// The window's handle as a command-line argument.
inline std::string HandleArg(HWND w) {
    return std::to_string(static_cast<unsigned long>(reinterpret_cast<uintptr_t>(w)));
}

}  // namespace kvtest
