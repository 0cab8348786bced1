// Stream titles come from the network through Winamp; the analyser bytes
// from Winamp. Checks the filter's contract and that the level computations
// stay within the bytes they are given.
#include <cstring>
#include <string>
#include <vector>

#include "protocol/infoserver.h"
#include "winamp-infoserver/values.h"
#include "winamp-infoserver/vis_levels.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string title(reinterpret_cast<const char*>(data), size);
    const std::string filtered = kv::FilterStreamTitle(title);
    if (!filtered.empty() && filtered != title) __builtin_trap();
    if (kv::BeginsWithHttp(title) && !filtered.empty()) __builtin_trap();

    if (size >= kv::SPECTRUM_SOURCE_BYTES) {
        // Exact-size copies, so a read past what the functions use is caught.
        std::vector<int8_t> p(data, data + kv::SPECTRUM_SOURCE_BYTES);
        int8_t bands[kv::SPECTRUM_BANDS];
        kv::SpectrumFromAnalyser(p.data(), bands);
        kv::DecaySpectrum(bands);
        std::vector<int8_t> q(data, data + kv::BEAT_SOURCE_BYTES);
        if (kv::BeatLevel(q.data()) > 128) __builtin_trap();
    }
    return 0;
}
