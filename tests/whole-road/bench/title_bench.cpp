// How long a title change takes from the stand-in Winamp to the host's
// "Title" value, beside the round trip of a bare cross-process WM_COPYDATA
// measured in the same run. Not run by ctest; by hand:
//   make bench BUILD=build-x DIST=build-x/dist SUBDIRS="..."   (builds, then runs it)
// or, with the prefix's wineserver started (testkit/wine-prefix DIR --start):
//   testkit/wine-run --prefix BUILD/wine-prefix BUILD/win32/bin/title_bench.exe [changes]
//
// The stand-in Winamp loads the built gen_KvLCDSrv.dll; this program loads
// the built kvWinamp.dll as the host does and dispatches its messages. One
// change: the clock runs from the command that gives the current playlist
// entry a new title and has Winamp send its title notice (WM_USER 603 on its
// main window, from its own thread) until "Title", read through the
// subscribed address, holds the new text. The bare round trip is a
// 4-byte WM_COPYDATA sent to the stand-in's control window under a code it
// ignores. Winamp is stopped, so no beat levels or positions are in the way.
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "provider-winamp/tests/winamp_items.h"
#include "testkit/testutil.h"
#include "testkit/winamp/standin_driver.h"

namespace {

namespace wa = kvtest::winamp;

constexpr int32_t TITLE_ITEM = 10;
constexpr DWORD CHANGE_TIMEOUT_MS = 5000;
constexpr uint32_t IGNORED_COMMAND = 0x7FFF0001;
constexpr int WARM_UP = 20;

int Fail(const char* what) {
    std::printf("title_bench: %s\n", what);
    return 1;
}

double Seconds(const LARGE_INTEGER& a, const LARGE_INTEGER& b) {
    static LARGE_INTEGER freq = {};
    if (!freq.QuadPart) QueryPerformanceFrequency(&freq);
    return static_cast<double>(b.QuadPart - a.QuadPart) / static_cast<double>(freq.QuadPart);
}

// Dispatches this thread's messages until text reads want, or the time is up;
// looked at on every message, not on a polling beat.
bool WaitForText(const char* text, const std::string& want, DWORD timeoutMs) {
    return kvtest::PumpUntil([&] { return std::strncmp(text, want.c_str(), want.size() + 1) == 0; }, timeoutMs,
                             INFINITE);
}

struct Summary {
    double median, p99, min, max;
};
Summary Summarise(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    Summary s;
    s.median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    s.p99 = v[static_cast<size_t>(std::ceil(0.99 * n)) - 1];  // nearest rank
    s.min = v.front();
    s.max = v.back();
    return s;
}
void Print(const char* what, const std::vector<double>& v) {
    const Summary s = Summarise(v);
    std::printf("%-36s median %8.1f us   p99 %8.1f us   min %8.1f us   max %8.1f us   (n=%u)\n", what, s.median * 1e6,
                s.p99 * 1e6, s.min * 1e6, s.max * 1e6, static_cast<unsigned>(v.size()));
}

}  // namespace

int main(int argc, char** argv) {
    const long changes = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1000;
    if (changes < 1 || changes > 100000) return Fail("changes must be 1..100000");

    kvtest::WinampStandin winamp;
    if (!winamp.Start({"--plugin", kvtest::DistPath("gen_KvLCDSrv.dll"), "--no-init"}))
        return Fail("stand-in Winamp did not start");
    wa::Entry entry;
    entry.file = "C:\\Music\\Bench\\01 Bench.mp3";
    entry.title = "Bench - playlist title";
    entry.tagTitle = "Bench start";
    entry.flags = wa::ENTRY_HAS_TITLE_TAG;
    if (!winamp.SetLogging(false) || !winamp.SetPlaylist({entry}) ||
        !winamp.SetState({{wa::ST_PLAY_STATE, 0}, {wa::ST_LIST_POS, 0}, {wa::ST_LENGTH_SEC, 200}}) ||
        !winamp.Call(wa::CALL_INIT))
        return Fail("stand-in Winamp could not be scripted");

    kvwtest::WinampProvider provider;
    if (!provider.Load(kvtest::DistPath("kvWinamp.dll")) || !provider.Host().Start())
        return Fail(("provider: " + provider.Error()).c_str());
    const kvtest::HostItem* item = provider.Host().Item(TITLE_ITEM);
    if (item == nullptr || item->Value == nullptr) return Fail("no \"Title\" item");
    const char* title = static_cast<const char*>(item->Value);
    if (!WaitForText(title, entry.tagTitle, 15000)) return Fail("the provider did not connect");

    std::vector<double> road, bare;
    const std::vector<uint8_t> payload(4, 0);  // no reply window
    for (long i = -WARM_UP; i < changes; ++i) {
        const std::string next = "Bench title " + std::to_string(i + WARM_UP);
        LARGE_INTEGER t0, t1;
        QueryPerformanceCounter(&t0);
        const bool changed = winamp.ChangeTitle(next);
        const bool shown = changed && WaitForText(title, next, CHANGE_TIMEOUT_MS);
        QueryPerformanceCounter(&t1);
        if (!shown) return Fail(("title not shown: " + next).c_str());
        if (i >= 0) road.push_back(Seconds(t0, t1));
        // Album and artist follow the title; let them pass before the next change.
        if (!winamp.Ping()) return Fail("stand-in Winamp stopped answering");

        COPYDATASTRUCT cds = {IGNORED_COMMAND, static_cast<DWORD>(payload.size()),
                              const_cast<uint8_t*>(payload.data())};
        DWORD_PTR result = 0;
        QueryPerformanceCounter(&t0);
        const LRESULT sent = SendMessageTimeoutA(winamp.Control(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds),
                                                 SMTO_NORMAL, CHANGE_TIMEOUT_MS, &result);
        QueryPerformanceCounter(&t1);
        if (!sent) return Fail("bare WM_COPYDATA not answered");
        if (i >= 0) bare.push_back(Seconds(t0, t1));
    }

    std::printf("title_bench: %ld title changes, stand-in Winamp (gen_KvLCDSrv.dll) -> kvWinamp.dll\n", changes);
    Print("title change until \"Title\" shows it", road);
    Print("bare cross-process WM_COPYDATA", bare);

    provider.Unload();
    winamp.Exit();
    return 0;
}
