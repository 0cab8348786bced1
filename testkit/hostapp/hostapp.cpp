// kvhostapp.exe: the stand-in host application as an installer meets it: a
// hidden top-level window of class "TApplication" titled "Korvantis
// Verdalis", and the remote-command channel it owns (the auto-reset event
// "kv_remote_cntr" and the file mapping "kv_remote_data").
//
//   kvhostapp.exe --report FILE [--close command|message|never] [--delay MS]
//                 [--no-channel] [--mapping-bytes N] [--reserve] [--lifetime MS]
//
// --close   what makes it close: the command "/a:remote /a:close" read from
//           the buffer (default), message 0x548, or nothing
// --delay   close that long after the request instead of at once
// --no-channel     no event and no mapping, only the window
// --mapping-bytes  the mapping's size (default 1024)
// --reserve        the mapping's pages are reserved, never committed
// --lifetime       ends after that long whatever happens (default 30000)
//
// One line per fact to FILE, flushed at once:
//   ready                             window and channel are up
//   event touched=<n> text=<text>     the event was set: the buffer's bytes up
//                                     to the last one changed (n), the text up
//                                     to its NUL, \xNN for unprintable bytes;
//                                     the buffer is filled with 0xA5 again
//   event reserved                    the event was set on a reserved mapping
//   message <msg> <wParam> <lParam>   a message of WM_USER and up
//   closed                            the window is destroyed
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/guard.h"
#include "common/handle.h"
#include "common/window.h"

namespace {

constexpr char WINDOW_CLASS[] = "TApplication";
constexpr char WINDOW_TITLE[] = "Korvantis Verdalis";
constexpr char EVENT_NAME[] = "kv_remote_cntr";
constexpr char MAPPING_NAME[] = "kv_remote_data";
constexpr char CLOSE_COMMAND[] = "/a:remote /a:close";
constexpr UINT CLOSE_MESSAGE = 0x548;
constexpr UINT_PTR CLOSE_TIMER = 1;
constexpr unsigned char FILL = 0xA5;

enum class CloseOn { Command, Message, Never };

struct Options {
    std::string report;
    CloseOn closeOn = CloseOn::Command;
    DWORD delay = 0;
    bool channel = true;
    DWORD mappingBytes = 1024;
    bool reserve = false;
    DWORD lifetime = 30000;
};

class HostApp {
public:
    explicit HostApp(const Options& o) : o_(o) {}
    ~HostApp() {
        if (report_ != nullptr) std::fclose(report_);
    }

    int Run() {
        report_ = std::fopen(o_.report.c_str(), "wb");
        if (report_ == nullptr) return 2;
        if (o_.channel && !OpenChannel()) return 3;
        if (!window_.Create(GetModuleHandleA(nullptr), {WINDOW_CLASS, WINDOW_TITLE, WS_POPUP},
                            kv::WindowHandler::Bind<&HostApp::OnMessage>(this)))
            return 4;
        Line("ready");
        const DWORD start = GetTickCount();
        while (!quit_) {
            const DWORD passed = GetTickCount() - start;
            if (passed >= o_.lifetime) break;
            HANDLE waits[1] = {event_.get()};
            const DWORD r = MsgWaitForMultipleObjects(event_ ? 1 : 0, waits, FALSE, o_.lifetime - passed, QS_ALLINPUT);
            if (event_ && r == WAIT_OBJECT_0) OnEvent();
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                if (msg.message == WM_QUIT) quit_ = true;
                DispatchMessageA(&msg);
            }
        }
        window_.Destroy();
        return 0;
    }

private:
    bool OpenChannel() {
        event_.reset(CreateEventA(nullptr, FALSE, FALSE, EVENT_NAME));
        const DWORD protect = PAGE_READWRITE | (o_.reserve ? SEC_RESERVE : SEC_COMMIT);
        mapping_.reset(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, protect, 0, o_.mappingBytes, MAPPING_NAME));
        if (!event_ || !mapping_) return false;
        if (o_.reserve) return true;
        view_.reset(MapViewOfFile(mapping_.get(), FILE_MAP_WRITE, 0, 0, 0));
        if (!view_) return false;
        std::memset(view_.get(), FILL, o_.mappingBytes);
        return true;
    }

    void OnEvent() {
        if (o_.reserve) {
            Line("event reserved");
            return;
        }
        auto* bytes = static_cast<unsigned char*>(view_.get());
        DWORD touched = o_.mappingBytes;
        while (touched > 0 && bytes[touched - 1] == FILL)
            --touched;
        std::string text;
        for (DWORD i = 0; i < o_.mappingBytes && bytes[i] != '\0'; ++i)
            text += bytes[i];
        const bool close = text == CLOSE_COMMAND;
        std::memset(bytes, FILL, o_.mappingBytes);
        Line("event touched=" + std::to_string(touched) + " text=" + Printable(text));
        if (close && o_.closeOn == CloseOn::Command) Close();
    }

    void OnMessage(kv::WindowMessage& m) {
        if (m.Msg == WM_TIMER && m.WParam == CLOSE_TIMER) {
            KillTimer(m.Wnd, CLOSE_TIMER);
            CloseNow();
            return;
        }
        if (m.Msg >= WM_USER && m.Msg < 0xC000) {
            Line("message " + std::to_string(m.Msg) + " " + std::to_string(m.WParam) + " " + std::to_string(m.LParam));
            if (m.Msg == CLOSE_MESSAGE && o_.closeOn == CloseOn::Message) Close();
            return;
        }
        if (m.Msg == WM_CLOSE) return;  // only the two requests close it
        m.Result = kv::DefaultResult(m);
    }

    void Close() {
        if (o_.delay == 0)
            CloseNow();
        else
            SetTimer(window_.get(), CLOSE_TIMER, o_.delay, nullptr);
    }
    void CloseNow() {
        if (window_.get() == nullptr) return;
        window_.Destroy();
        Line("closed");
        PostQuitMessage(0);
    }

    static std::string Printable(const std::string& s) {
        std::string out;
        for (unsigned char c : s) {
            if (c >= 32 && c < 127 && c != '\\') {
                out += static_cast<char>(c);
            } else {
                char t[8];
                std::snprintf(t, sizeof t, "\\x%02X", c);
                out += t;
            }
        }
        return out;
    }

    void Line(const std::string& s) {
        std::fprintf(report_, "%s\n", s.c_str());
        std::fflush(report_);
    }

    Options o_;
    std::FILE* report_ = nullptr;
    kv::UniqueHandle event_;
    kv::UniqueHandle mapping_;
    kv::UniqueMappedView view_;
    kv::BoundWindow window_;
    bool quit_ = false;
};

bool ParseNumber(const char* s, DWORD* out) {
    char* end = nullptr;
    const unsigned long n = std::strtoul(s, &end, 10);
    if (end == s || *end != '\0') return false;
    *out = static_cast<DWORD>(n);
    return true;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: kvhostapp.exe --report FILE [--close command|message|never] [--delay MS] [--no-channel]\n"
                 "                     [--mapping-bytes N] [--reserve] [--lifetime MS]\n");
    return 2;
}

int Run(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--no-channel") {
            o.channel = false;
            continue;
        }
        if (a == "--reserve") {
            o.reserve = true;
            continue;
        }
        if (i + 1 >= argc) return Usage();
        const char* v = argv[++i];
        if (a == "--report") {
            o.report = v;
        } else if (a == "--close") {
            const std::string c = v;
            if (c == "command")
                o.closeOn = CloseOn::Command;
            else if (c == "message")
                o.closeOn = CloseOn::Message;
            else if (c == "never")
                o.closeOn = CloseOn::Never;
            else
                return Usage();
        } else if (!((a == "--delay" && ParseNumber(v, &o.delay)) ||
                     (a == "--mapping-bytes" && ParseNumber(v, &o.mappingBytes) && o.mappingBytes > 0) ||
                     (a == "--lifetime" && ParseNumber(v, &o.lifetime)))) {
            return Usage();
        }
    }
    if (o.report.empty()) return Usage();
    HostApp app(o);
    return app.Run();
}

}  // namespace

int main(int argc, char** argv) {
    return kv::Guarded(1, [&] { return Run(argc, argv); });
}
