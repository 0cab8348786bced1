// The beat level: the shown level with its falling peak, the percentage of
// the highest level seen, and how many bars of the beat picture light up.
// Pure arithmetic; the drawing is in winamp_provider.cpp.
#pragma once
#include <cstdint>

namespace kvw {

constexpr uint16_t BEAT_LEVEL_MAX_START = 100;
constexpr int32_t BEAT_PEAK_FALL = 10;  // the shown level falls at most this much per message
constexpr int BEAT_BARS = 11;           // bars per run
constexpr int BEAT_BAR_STEP = 10;       // lit count per bar

struct BeatStep {
    int32_t Shown;    // b
    int32_t Percent;  // "Beat level (%)"
    int32_t Lit;      // n, at least 1
};

// One beat message of the given level. peak is the object's BeatPeak,
// levelMax the library's BeatLevelMax; both are updated. halfWidth is the
// beat picture's width / 2. Each step is computed in 64 bits and saturated
// to 32, so every level is defined; levels 0 to 128 give the plain results.
BeatStep StepBeat(int32_t level, int32_t* peak, uint16_t* levelMax, int32_t halfWidth);

// The number of lit bars per run for a lit count n: bar k is lit when
// n - 10 k > 0, so between 1 and 11 for n >= 1.
int LitBars(int32_t n);

// Whether bar k is lit for lit count n.
inline bool BarLit(int32_t n, int k) { return static_cast<int64_t>(n) - static_cast<int64_t>(BEAT_BAR_STEP) * k > 0; }

}  // namespace kvw
