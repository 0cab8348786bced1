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

#include "common/window.h"
#include "testkit/testutil.h"
#include "testkit/winamp/wire.h"

namespace kvtest {

class ReplyWindow {
public:
    ReplyWindow() {
        window_.Create(GetModuleHandleA(nullptr), {"KvTestReplyWindow", "", 0, 0, HWND_MESSAGE},
                       kv::WindowHandler::Bind<&ReplyWindow::OnMessage>(this));
    }
    ReplyWindow(const ReplyWindow&) = delete;
    ReplyWindow& operator=(const ReplyWindow&) = delete;

    HWND Wnd() const { return window_.get(); }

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
    void OnMessage(kv::WindowMessage& m) {
        if (m.Msg != WM_COPYDATA) {
            m.Result = kv::DefaultResult(m);
            return;
        }
        const COPYDATASTRUCT* cds = reinterpret_cast<const COPYDATASTRUCT*>(m.LParam);
        if (!cds) return;
        const uint8_t* p = static_cast<const uint8_t*>(cds->lpData);
        std::vector<uint8_t> bytes;
        if (p && cds->cbData) bytes.assign(p, p + cds->cbData);
        inbox_.emplace_back(static_cast<uint32_t>(cds->dwData), std::move(bytes));
        m.Result = 1;
    }

    std::deque<std::pair<uint32_t, std::vector<uint8_t>>> inbox_;
    kv::BoundWindow window_;  // last: destroyed first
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
