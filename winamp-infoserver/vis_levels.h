// The visualisation levels computed from Winamp's analyser bytes. No windows.h.
#pragma once
#include <cstddef>
#include <cstdint>

namespace kv {

// Visualisation modes (TKvWinampServer.VisMode).
enum VisMode : uint32_t {
    VIS_OFF = 0,
    VIS_SPECTRUM = 1,
    VIS_IDLE = 2,
    VIS_BEAT = 3,
    VIS_ANALYSER = 5,
};

// Bytes of Winamp's analyser data that the functions below read.
constexpr size_t SPECTRUM_SOURCE_BYTES = 77;  // p[1]..p[76]
constexpr size_t BEAT_SOURCE_BYTES = 10;      // p[2]..p[9]

// 38 bands from p[1..76]: band i is the larger of p[2i+1] and p[2i+2], except
// that a negative first byte is taken unchanged.
void SpectrumFromAnalyser(const int8_t* p, int8_t* bands);

// One not-playing step: each positive band falls by 1.
void DecaySpectrum(int8_t* bands);

// The largest absolute value of p[2..9], 0 to 128.
uint32_t BeatLevel(const int8_t* p);

}  // namespace kv
