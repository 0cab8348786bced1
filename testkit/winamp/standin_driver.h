// Test side of the stand-in Winamp: bin/winamp.exe as a stand-in process
// (testkit/standin_process.h), scripted over its control channel
// (standin_protocol.h).
#pragma once
#include <windows.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "testkit/standin_process.h"
#include "testkit/winamp/standin_protocol.h"

namespace kvtest {

class WinampStandin : public StandinProcess {
public:
    // Starts the stand-in with these arguments (see standin_protocol.h) and
    // waits until it is up; plug-ins named with --plugin are initialised then.
    bool Start(const std::vector<std::string>& args, DWORD timeoutMs = 20000) {
        winamp::ReadyInfo r;
        if (!Launch("winamp.exe", args, winamp::REPLY_READY, &r, timeoutMs)) return false;
        main_ = reinterpret_cast<HWND>(static_cast<uintptr_t>(r.mainWnd));
        SetControl(reinterpret_cast<HWND>(static_cast<uintptr_t>(r.controlWnd)));
        return IsWindow(main_) && IsWindow(Control());
    }

    HWND Main() const { return main_; }

    bool CommandOk(uint32_t code, const wire::Writer& args = wire::Writer()) {
        LRESULT r = 0;
        return Command(code, args, &r) && r != 0;
    }

    bool Load(const std::string& path) { return CommandOk(winamp::CMD_LOAD, wire::Writer().Str(path)); }
    bool Unload() { return CommandOk(winamp::CMD_UNLOAD); }

    // Plug-in calls run on the stand-in's loop; BeginCall returns at once
    // (config and a failing init open modal boxes), WaitCall waits for the end.
    bool BeginCall(winamp::Call c) { return CommandOk(winamp::CMD_CALL, wire::Writer().U32(c)); }
    bool WaitCall(winamp::CallDone* done = nullptr, DWORD timeoutMs = 20000) {
        winamp::CallDone d;
        if (!TakeReply(winamp::REPLY_CALL_DONE, &d, timeoutMs)) return false;
        if (done) *done = d;
        return true;
    }
    bool Call(winamp::Call c, winamp::CallDone* done = nullptr, DWORD timeoutMs = 20000) {
        return BeginCall(c) && WaitCall(done, timeoutMs);
    }

    bool SetState(const std::vector<std::pair<winamp::StateField, int32_t>>& fields) {
        wire::Writer w;
        w.U32(static_cast<uint32_t>(fields.size()));
        for (const auto& f : fields)
            w.U32(f.first).I32(f.second);
        return CommandOk(winamp::CMD_SET_STATE, w);
    }
    bool SetPlaylist(const std::vector<winamp::Entry>& list) {
        wire::Writer w;
        w.U32(static_cast<uint32_t>(list.size()));
        for (const winamp::Entry& e : list)
            winamp::EncodeEntry(w, e);
        return CommandOk(winamp::CMD_SET_PLAYLIST, w);
    }
    bool SetEntry(uint32_t index, const winamp::Entry& e) {
        wire::Writer w;
        w.U32(index);
        winamp::EncodeEntry(w, e);
        return CommandOk(winamp::CMD_SET_ENTRY, w);
    }
    // which: 0 the spectrum data (analyser request 0), 1 the wave data (request 1).
    bool SetAnalyser(uint32_t which, const std::vector<int8_t>& bytes) {
        return CommandOk(winamp::CMD_SET_ANALYSER, wire::Writer().U32(which).Bytes(bytes.data(), bytes.size()));
    }
    // The current entry gets this title and Winamp announces the change.
    bool ChangeTitle(const std::string& title) {
        return CommandOk(winamp::CMD_CHANGE_TITLE, wire::Writer().Str(title));
    }
    bool SetLogging(bool on) { return CommandOk(winamp::CMD_SET_LOGGING, wire::Writer().U32(on ? 1 : 0)); }

    // A message to the main window from the stand-in's own thread (post: queued).
    LRESULT SendFromInside(UINT msg, WPARAM wp, LPARAM lp, bool post = false) {
        LRESULT r = 0;
        Command(winamp::CMD_SEND,
                wire::Writer().U32(msg).I32(static_cast<int32_t>(wp)).I32(static_cast<int32_t>(lp)).U32(post ? 1 : 0),
                &r);
        return r;
    }
    // A message to the main window from this process, as another program sends it.
    LRESULT SendToMain(UINT msg, WPARAM wp, LPARAM lp, DWORD timeoutMs = 10000) {
        DWORD_PTR r = 0;
        SendMessageTimeoutA(main_, msg, wp, lp, SMTO_NORMAL, timeoutMs, &r);
        return static_cast<LRESULT>(r);
    }

    bool GetReport(winamp::Report* out) { return Ask(winamp::CMD_GET_REPORT, winamp::REPLY_REPORT, out); }
    winamp::Report Report() {
        winamp::Report r;
        std::memset(&r, 0, sizeof r);
        GetReport(&r);
        return r;
    }

    std::vector<winamp::LogEntry> Log() {
        return ReadChunks<std::vector<winamp::LogEntry>>(
            winamp::CMD_GET_LOG, winamp::REPLY_LOG,
            [](wire::Reader& r, uint32_t count, std::vector<winamp::LogEntry>& out) {
                if (r.Remaining() != count * sizeof(winamp::LogEntry)) return false;
                size_t at = out.size();
                out.resize(at + count);
                if (count) r.Raw(&out[at], count * sizeof(winamp::LogEntry));
                return true;
            });
    }
    bool ClearLog() { return CommandOk(winamp::CMD_CLEAR_LOG); }

    // Posts a ping behind everything already queued on the stand-in's thread
    // and waits for its answer: what was posted there before has been handled.
    bool Ping(DWORD timeoutMs = 15000) {
        static uint32_t token = 0;
        ++token;
        if (!PostMessageA(Control(), winamp::WM_STANDIN_PING, reinterpret_cast<WPARAM>(ReplyWnd()), token))
            return false;
        for (;;) {
            uint32_t t = 0;
            if (!TakeReply(winamp::REPLY_PING, &t, timeoutMs)) return false;
            if (t == token) return true;
        }
    }

    bool Subclass(bool on) { return CommandOk(winamp::CMD_SUBCLASS, wire::Writer().U32(on ? 1 : 0)); }

    bool BenchTicks(HWND server, UINT timerId, uint32_t n, winamp::BenchResult* out, DWORD timeoutMs = 120000) {
        return Command(
                   winamp::CMD_BENCH_TICKS,
                   wire::Writer().U32(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(server))).U32(timerId).U32(n),
                   nullptr, timeoutMs) &&
               TakeReply(winamp::REPLY_BENCH, out);
    }

    // Closes the stand-in as a user would (WM_CLOSE: quit, exit, unload);
    // true when it ended with exit code 0.
    bool Exit(DWORD timeoutMs = 20000, DWORD* exitCode = nullptr) {
        DWORD code = STILL_ACTIVE;
        if (Alive()) PostMessageA(main_, WM_CLOSE, 0, 0);
        bool ended = Process().Wait(timeoutMs, &code);
        if (exitCode) *exitCode = code;
        return ended && code == 0;
    }

private:
    HWND main_ = nullptr;
};

}  // namespace kvtest
