// Test side of a stand-in program: bin/<program> started as a child process
// with the reply window on its command line (--report HWND), up once its
// ready reply came, then scripted over its control window (WM_COPYDATA
// commands, testkit/reply_window.h). Every call is bounded; a stand-in that
// died makes the calls fail instead of wait.
#pragma once
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "testkit/reply_window.h"
#include "testkit/testutil.h"
#include "testkit/winamp/wire.h"

namespace kvtest {

class StandinProcess {
public:
    explicit StandinProcess(DWORD commandTimeoutMs = 10000) : commandTimeoutMs_(commandTimeoutMs) {}
    StandinProcess(const StandinProcess&) = delete;
    StandinProcess& operator=(const StandinProcess&) = delete;

    DWORD Pid() const { return proc_.Id(); }
    ChildProcess& Process() { return proc_; }
    bool Alive() const { return proc_.Handle() && WaitForSingleObject(proc_.Handle(), 0) == WAIT_TIMEOUT; }
    HWND Control() const { return control_; }

    // One control command (timeoutMs 0: the stand-in's usual bound); false
    // when it was not answered.
    bool Command(uint32_t code, const wire::Writer& args = wire::Writer(), LRESULT* result = nullptr,
                 DWORD timeoutMs = 0) {
        LRESULT r = 0;
        if (!Alive() || !SendControl(control_, reply_.Wnd(), code, args, &r, timeoutMs ? timeoutMs : commandTimeoutMs_))
            return false;
        if (result) *result = r;
        return true;
    }

protected:
    // Starts bin/<program> with args and waits for its ready reply, a T.
    template <class T>
    bool Launch(const char* program, const std::vector<std::string>& args, uint32_t readyCode, T* ready,
                DWORD timeoutMs) {
        std::string cl = "\"" + BinPath(program) + "\"";
        for (const std::string& a : args)
            cl += " \"" + a + "\"";
        cl += " --report " + HandleArg(reply_.Wnd());
        return proc_.Start(cl) && TakeReply(readyCode, ready, timeoutMs);
    }
    void SetControl(HWND control) { control_ = control; }

    // The oldest reply with this code, given up when the stand-in ended.
    bool TakeReply(uint32_t code, std::vector<uint8_t>* out, DWORD timeoutMs = 5000) {
        return reply_.Take(code, out, timeoutMs, proc_.Handle());
    }
    // A reply of exactly one T.
    template <class T>
    bool TakeReply(uint32_t code, T* out, DWORD timeoutMs = 5000) {
        std::vector<uint8_t> b;
        if (!TakeReply(code, &b, timeoutMs) || b.size() != sizeof *out) return false;
        std::memcpy(out, b.data(), sizeof *out);
        return true;
    }
    // A command whose answer is a reply of one T.
    template <class T>
    bool Ask(uint32_t command, uint32_t reply, T* out, const wire::Writer& args = wire::Writer()) {
        return Command(command, args) && TakeReply(reply, out);
    }

    // A list handed out in chunks: command (u32 first) answered by reply
    // (u32 total, u32 first, u32 count, then count entries); parse(reader,
    // count) appends the entries to out and returns false when they do not parse.
    template <class List, class Parse>
    List ReadChunks(uint32_t command, uint32_t reply, Parse parse) {
        List out;
        for (;;) {
            std::vector<uint8_t> b;
            if (!Command(command, wire::Writer().U32(static_cast<uint32_t>(out.size()))) || !TakeReply(reply, &b))
                return out;
            wire::Reader r(b.data(), b.size());
            const uint32_t total = r.U32(), first = r.U32(), count = r.U32();
            if (!r.Ok() || first != out.size() || !parse(r, count, out)) return out;
            if (count == 0 || out.size() >= total) return out;
        }
    }

    HWND ReplyWnd() const { return reply_.Wnd(); }

private:
    ReplyWindow reply_;
    ChildProcess proc_;
    HWND control_ = nullptr;
    DWORD commandTimeoutMs_;
};

}  // namespace kvtest
