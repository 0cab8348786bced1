/*
 * Turns raw analyser bytes into spectrum bands and a beat peak, and lowers bands by one step, in
 * buffers that the caller provides.
 */
#include "winamp-infoserver/vis_levels.h"

#include "protocol/infoserver.h"

namespace kv {

void SpectrumFromAnalyser(const int8_t* p, int8_t* bands) {
    for (size_t i = 0; i < SPECTRUM_BANDS; ++i) {
        const int8_t a = p[2 * i + 1], b = p[2 * i + 2];
        bands[i] = (a >= 0 && b > a) ? b : a;
    }
}

void DecaySpectrum(int8_t* bands) {
    for (size_t i = 0; i < SPECTRUM_BANDS; ++i)
        if (bands[i] > 0) --bands[i];
}

uint32_t BeatLevel(const int8_t* p) {
    uint32_t peak = 0;
    for (size_t k = 2; k < BEAT_SOURCE_BYTES; ++k) {
        const int32_t v = p[k];
        // v is already 32 bits wide, so -128 can become 128.
        const uint32_t a = static_cast<uint32_t>(v < 0 ? -v : v);
        if (a > peak) peak = a;
    }
    return peak;
}

}  // namespace kv
