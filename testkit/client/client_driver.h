// Test side of the protocol client: bin/infoserver_client.exe as a stand-in
// process (testkit/standin_process.h), scripted over client_protocol.h.
#pragma once
#include <windows.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "protocol/infoserver.h"
#include "testkit/client/client_protocol.h"
#include "testkit/standin_process.h"

namespace kvtest {

// One recorded message.
struct ClientRec {
    uint32_t kind;
    int32_t wParam;
    int32_t lParam;
    uint32_t dwData;
    uint32_t cbData;
    uint32_t flags;
    uint32_t tick;
    uint32_t depth;  // 0 the protocol window, 1 its child, 2 the grandchild
    // Holds at most client::MAX_COPY bytes, while cbData keeps the size as received: for a
    // 70000-byte WM_COPYDATA, cbData is 70000 and bytes.size() is 65536.
    std::string bytes;
};

class ProtocolClient : public StandinProcess {
public:
    ProtocolClient() : StandinProcess(15000) {}

    // Launches the client and takes both window handles from the ClientInfo in its REPLY_READY.
    // The control window has to be set before any other method is used, because commands travel
    // through it. A false return means the launch failed or one of the two handles is not a live
    // window.
    bool Start(const std::vector<std::string>& args = {}, DWORD timeoutMs = 20000) {
        client::ClientInfo i;
        if (!Launch("infoserver_client.exe", args, client::REPLY_READY, &i, timeoutMs)) return false;
        SetControl(reinterpret_cast<HWND>(static_cast<uintptr_t>(i.controlWnd)));
        // Handles cross the process border as 32-bit numbers, since Windows keeps only 32
        // significant bits in a window handle; widening through uintptr_t restores the pointer
        // size.
        wnd_ = reinterpret_cast<HWND>(static_cast<uintptr_t>(i.protocolWnd));
        return IsWindow(Control()) && IsWindow(wnd_);
    }

    HWND Wnd() const { return wnd_; }  // the protocol window

    // The client posts (or sends) message (0: WM_INFOSERVER) to target.
    LRESULT Post(uint32_t flags, HWND target, uint32_t msg, int32_t wp, int32_t lp) {
        return Relay(client::CMD_POST, flags, target, msg, wp, lp);
    }
    LRESULT Send(uint32_t flags, HWND target, uint32_t msg, int32_t wp, int32_t lp) {
        return Relay(client::CMD_SEND, flags, target, msg, wp, lp);
    }
    // Posted, so this returns before the server has handled it; wait for the answer with WaitFor.
    // LPARAM_SELF lets the client fill in its own protocol window as lParam, so the 0 given here
    // is replaced.
    void Connect(HWND server) { Post(client::LPARAM_SELF, server, 0, kv::ISC_CONNECT, 0); }
    void Request(HWND server, uint32_t code) { Post(0, server, 0, kv::ISC_REQUEST, static_cast<int32_t>(code)); }
    // Sent rather than posted, so the result is the server's own answer, and an ISC_DROP that the
    // server sends back during the call is already recorded on return.
    LRESULT Disconnect(HWND server) { return Send(client::LPARAM_SELF, server, 0, kv::ISC_DISCONNECT, 0); }

    // Everything recorded so far (the client's queue is drained first).
    std::vector<ClientRec> Record() {
        return ReadChunks<std::vector<ClientRec>>(client::CMD_GET_RECORD, client::REPLY_RECORD,
                                                  [](wire::Reader& r, uint32_t count, std::vector<ClientRec>& out) {
                                                      for (uint32_t i = 0; i < count; ++i) {
                                                          client::RecordEntry e;
                                                          // The read order mirrors CMD_GET_RECORD in the
                                                          // client: the fixed RecordEntry first, then its byte
                                                          // string. A truncated payload ends the read with
                                                          // false instead of adding a half-filled entry. The
                                                          // entry's seq is not carried over; position in the
                                                          // vector gives the order.
                                                          if (!r.Raw(&e, sizeof e)) return false;
                                                          std::string bytes = r.Str(client::MAX_COPY);
                                                          if (!r.Ok()) return false;
                                                          out.push_back({e.kind, e.wParam, e.lParam, e.dwData, e.cbData,
                                                                         e.flags, e.tick, e.depth, std::move(bytes)});
                                                      }
                                                      return true;
                                                  });
    }

    // Polls the record until pred holds for it; returns the last record read.
    bool WaitFor(const std::function<bool(const std::vector<ClientRec>&)>& pred, DWORD timeoutMs,
                 std::vector<ClientRec>* last = nullptr) {
        std::vector<ClientRec> rec;
        bool ok = PumpUntil(
            [&] {
                // Reads the whole record again on each poll, so pred may look at any earlier
                // message and not just at new ones.
                rec = Record();
                return pred(rec);
            },
            timeoutMs);
        // Filled on a timeout too, so a failing test can show what did arrive.
        if (last) last->swap(rec);
        return ok;
    }
    // Waits until at least n messages are recorded.
    bool WaitCount(size_t n, DWORD timeoutMs, std::vector<ClientRec>* last = nullptr) {
        // Counts from the last Clear, and more than n also satisfies it: with n = 2, a record of 3
        // passes.
        return WaitFor([n](const std::vector<ClientRec>& r) { return r.size() >= n; }, timeoutMs, last);
    }

    bool Clear() { return Command(client::CMD_CLEAR); }
    bool DestroyProtocolWindow() {
        LRESULT r = 0;
        return Command(client::CMD_DESTROY_WINDOW, wire::Writer(), &r) && r;
    }
    HWND NewProtocolWindow() {
        LRESULT r = 0;
        Command(client::CMD_CREATE_WINDOW, wire::Writer(), &r);
        // The client destroys its previous protocol window first, so handles taken from Wnd()
        // before this call are no longer valid. Null here means that the command or the creation
        // failed.
        wnd_ = reinterpret_cast<HWND>(r);
        return wnd_;
    }
    // The client's thread stops handling messages for ms milliseconds.
    bool Hang(uint32_t ms) {
        LRESULT r = 0;
        // True means the pause was queued, not that it is over: the client posts it to itself and
        // answers first. More than 60000 ms is refused.
        return Command(client::CMD_HANG, wire::Writer().U32(ms), &r) && r;
    }
    // From now on the protocol window misbehaves (client::MisbehaviourFlags);
    // ms for SLOW_RECORDS, closeTarget for the WM_CLOSE ones (null: the record's wParam).
    bool Misbehave(uint32_t flags, uint32_t ms = 0, HWND closeTarget = nullptr) {
        LRESULT r = 0;
        // Each call replaces the earlier flags, delay and close target as a set, so Misbehave(0)
        // brings back normal behaviour.
        return Command(client::CMD_MISBEHAVE,
                       wire::Writer().U32(flags).U32(ms).U32(
                           static_cast<uint32_t>(reinterpret_cast<uintptr_t>(closeTarget))),
                       &r) &&
               r;
    }
    bool Info(client::ClientInfo* out) { return Ask(client::CMD_GET_INFO, client::REPLY_INFO, out); }

private:
    LRESULT Relay(uint32_t code, uint32_t flags, HWND target, uint32_t msg, int32_t wp, int32_t lp) {
        LRESULT r = 0;
        // The client's PostOrSend reads these five values in exactly this order and with these
        // widths, so both sides have to change together. A result of 0 can mean a failed command,
        // a failed send or a receiver that really answered 0.
        Command(code,
                wire::Writer()
                    .U32(flags)
                    .U32(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(target)))
                    .U32(msg)
                    .I32(wp)
                    .I32(lp),
                &r);
        return r;
    }

    HWND wnd_ = nullptr;
};

}  // namespace kvtest
