// The stand-in winamp.exe (winamp_program.cpp) is started by the library
// under test through ShellExecuteA, without arguments, so it takes its
// behaviour from a control file beside it and reports what happened in a log
// file beside it. Shared by the stand-in and the tests that script it.
#pragma once
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/handle.h"

namespace kvtest::program {

constexpr const char CONTROL_FILE[] = "standin.ini";
constexpr const char LOG_FILE[] = "standin.log";

// The control file: one "key=value" a line; missing keys keep these values.
// Times in ms; -1 is "never".
struct Control {
    int windowMs = 0;    // the window of class "Winamp v1.x" appears after this
    int playState = 0;   // answer to request 104: 0 stopped, 1 playing, 3 paused
    int answerMs = 0;    // request 104 is answered after this
    int closeMs = 0;     // the window goes this long after WM_CLOSE
    int lingerMs = 0;    // the process stays alive this long after its window is gone
    int hold = 0;        // 1: holds plugins\gen_kvLCDsrv.dll open, for others to read only, until it ends
    int playMs = 0;      // the play command is taken (and logged) after this
    int lifeMs = 60000;  // the process ends at the latest after this
};

inline std::string Format(const Control& c) {
    char text[400];
    std::snprintf(text, sizeof text,
                  "window_ms=%d\nplay_state=%d\nanswer_ms=%d\nclose_ms=%d\nlinger_ms=%d\nhold=%d\nplay_ms=%d\n"
                  "life_ms=%d\n",
                  c.windowMs, c.playState, c.answerMs, c.closeMs, c.lingerMs, c.hold, c.playMs, c.lifeMs);
    return text;
}

inline Control Parse(const std::string& text) {
    Control c;
    struct Field {
        const char* key;
        int* value;
    } fields[] = {{"window_ms", &c.windowMs}, {"play_state", &c.playState}, {"answer_ms", &c.answerMs},
                  {"close_ms", &c.closeMs},   {"linger_ms", &c.lingerMs},   {"hold", &c.hold},
                  {"play_ms", &c.playMs},     {"life_ms", &c.lifeMs}};
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        for (const Field& f : fields)
            if (line.compare(0, eq, f.key) == 0 && std::strlen(f.key) == eq)
                *f.value = std::atoi(line.c_str() + eq + 1);
    }
    return c;
}

// The whole text of a file, or empty.
inline std::string ReadFileText(const std::string& path) {
    std::string text;
    kv::UniqueFile f(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, 0, nullptr));
    if (!f) return text;
    char buffer[1024];
    DWORD n = 0;
    while (ReadFile(f.get(), buffer, sizeof buffer, &n, nullptr) && n > 0)
        text.append(buffer, n);
    return text;
}

// Log lines: "start <pid>", "window", "state <answer>", "close", "play", "gone", "exit".
inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        if (end > at) lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

}  // namespace kvtest::program
