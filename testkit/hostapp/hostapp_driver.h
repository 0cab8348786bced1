// Starts bin/kvhostapp.exe (hostapp.cpp) for a test and reads its report.
// The report is a file, not a reply window: the test's thread is held inside
// the library under test while the stand-in reports, and cannot take a message.
//
//   kvtest::HostApp host;
//   ASSERT_TRUE(host.Start("--close never")) << host.Error();  // its window is up
//   ... host.Lines() ...                                       // the report so far
//   host.WaitForExit(ms);                                      // killed in the destructor otherwise
#pragma once
#include <windows.h>

#include <fstream>
#include <string>
#include <vector>

#include "testkit/testutil.h"

namespace kvtest {

class HostApp {
public:
    static constexpr char WINDOW_CLASS[] = "TApplication";
    static constexpr char WINDOW_TITLE[] = "Korvantis Verdalis";

    HostApp() = default;
    HostApp(const HostApp&) = delete;
    HostApp& operator=(const HostApp&) = delete;
    ~HostApp() {
        process_.Kill();
        if (!report_.empty()) DeleteFileA(report_.c_str());
    }

    // Starts the stand-in with these options and waits until it is ready.
    bool Start(const std::string& options) {
        char dir[MAX_PATH], file[MAX_PATH];
        if (GetTempPathA(MAX_PATH, dir) == 0 || GetTempFileNameA(dir, "kvh", 0, file) == 0)
            return Fail("no report file");
        report_ = file;
        if (!process_.Start("\"" + BinPath("kvhostapp.exe") + "\" --report \"" + report_ + "\" " + options))
            return Fail("kvhostapp.exe did not start");
        const bool ready = PumpUntil([this] { return !Lines().empty() && Lines()[0] == "ready"; }, 10000);
        if (!ready) return Fail("not ready: " + Text());
        return WindowUp() || Fail("ready, but no window");
    }

    static HWND Window() { return FindWindowA(WINDOW_CLASS, WINDOW_TITLE); }
    static bool WindowUp() { return Window() != nullptr; }

    // The report's lines so far, "ready" first.
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        std::ifstream in(report_, std::ios::binary);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    // The lines after "ready", joined by '|'.
    std::string Text() const {
        std::string all;
        for (const std::string& l : Lines()) {
            if (l == "ready") continue;
            if (!all.empty()) all += '|';
            all += l;
        }
        return all;
    }

    bool WaitForExit(DWORD ms) { return process_.Wait(ms); }
    const std::string& Error() const { return error_; }

private:
    bool Fail(const std::string& what) {
        error_ = what;
        return false;
    }

    ChildProcess process_;
    std::string report_;
    std::string error_;
};

}  // namespace kvtest
