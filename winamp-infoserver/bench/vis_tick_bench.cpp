// Cost of one IDT_VIS tick of gen_KvLCDSrv.dll in the beat, spectrum and
// analyser modes, with a connected client in another process and Winamp
// playing. Not run by ctest; by hand:
//   make bench BENCH=vis_tick_bench [BENCH_ARGS=ticks] [BUILD=... DIST=... SUBDIRS=...]
// or, in a build folder BUILD whose prefix runs (testkit/wine-prefix BUILD/wine-prefix --start):
//   testkit/wine-run --prefix $PWD/BUILD/wine-prefix BUILD/win32/bin/vis_tick_bench.exe [ticks]
// "burst" sends the server window WM_TIMER 9 back to back from Winamp's thread
// and times each dispatch; "timer" times the real 25 ms ticks for two seconds.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "protocol/infoserver.h"
#include "testkit/client/client_driver.h"
#include "testkit/winamp/standin_driver.h"

namespace {

namespace wa = kvtest::winamp;

int Fail(const char* what) {
    std::printf("vis_tick_bench: %s\n", what);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    uint32_t ticks = argc > 1 ? static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10)) : 2000;
    if (ticks == 0 || ticks > 100000) return Fail("ticks must be 1..100000");
    const UINT infoServer = RegisterWindowMessageA(kv::WINAMP_SERVER_MESSAGE);

    kvtest::ProtocolClient client;
    kvtest::WinampStandin winamp;
    if (!client.Start()) return Fail("client did not start");
    if (!winamp.Start({"--plugin", kvtest::DistPath("gen_KvLCDSrv.dll")})) return Fail("stand-in Winamp did not start");
    HWND server = nullptr;
    client.WaitFor(
        [&](const std::vector<kvtest::ClientRec>& r) {
            for (const kvtest::ClientRec& x : r)
                if (x.kind == kvtest::client::K_INFOSERVER && x.wParam == kv::ISC_HELLO && x.lParam)
                    server = reinterpret_cast<HWND>(static_cast<uintptr_t>(x.lParam));
            return server != nullptr;
        },
        10000);
    if (!server) return Fail("no ISC_HELLO");
    client.Connect(server);
    if (!client.WaitCount(2, 5000)) return Fail("no ISC_ACCEPT");

    std::vector<int8_t> data(wa::ANALYSER_BYTES);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<int8_t>(i * 13);
    winamp.SetAnalyser(0, data);
    winamp.SetAnalyser(1, data);
    winamp.SetState({{wa::ST_PLAY_STATE, 1}});
    winamp.SetLogging(false);

    struct Mode {
        const char* name;
        uint32_t request;
    } modes[] = {{"beat", kv::ISD_BEAT}, {"spectrum", kv::ISD_SPECTRUM}, {"analyser", kv::ISD_ANALYSER}};
    std::printf("IDT_VIS tick, Winamp playing, client connected (microseconds)\n");
    std::printf("%-9s %8s %9s %7s %7s | %8s %9s\n", "mode", "burst n", "mean", "min", "max", "timer n", "mean");
    for (const Mode& m : modes) {
        PostMessageA(server, infoServer, kv::ISC_REQUEST, m.request);
        kvtest::PumpFor(300);
        wa::BenchResult b = {};
        if (!winamp.BenchTicks(server, 9, ticks, &b) || b.count == 0) return Fail("burst failed");
        client.Clear();
        wa::Report r0 = winamp.Report();
        kvtest::PumpFor(2000);
        wa::Report r1 = winamp.Report();
        client.Clear();
        uint32_t n = r1.visTicks.count - r0.visTicks.count;
        uint32_t total = r1.visTicks.totalUs - r0.visTicks.totalUs;
        std::printf("%-9s %8u %9.1f %7u %7u | %8u %9.1f\n", m.name, b.count, double(b.totalUs) / b.count, b.minUs,
                    b.maxUs, n, n ? double(total) / n : 0.0);
    }
    PostMessageA(server, infoServer, kv::ISC_REQUEST, kv::ISD_VIS_OFF);
    if (!winamp.Exit()) return Fail("the stand-in Winamp did not end cleanly");
    return 0;
}
