/*
 * Turns a beat level into a shown level, a percentage and a lit count, from which LitBars counts
 * bars. The caller's peak and levelMax carry the state between calls, so messages must be passed
 * in order. Only a level above zero moves the peak.
 */
#include "provider-winamp/beat.h"

#include <cmath>
#include <limits>

namespace kvw {
namespace {

int32_t Saturate(int64_t v) {
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

int32_t SaturateTruncated(double v) {
    // Only NaN differs from itself.
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(std::trunc(v));
}

}  // namespace

BeatStep StepBeat(int32_t level, int32_t* peak, uint16_t* levelMax, int32_t halfWidth) {
    BeatStep r = {};
    int32_t b = level;
    if (level > 0) {
        const double v = static_cast<double>(level) * 100.0 * 0.0078125;  // level x 100 / 128, exact
        // Level 64 gives v 50, w 288 / 100 = 2 and b 109. Above 100 the weight can turn negative:
        // 128 gives -191, and the peak decides.
        const int32_t diff = Saturate(int64_t{100} - level);
        const int32_t w = Saturate(int64_t{diff} * 8) / 100;  // truncated toward zero
        b = SaturateTruncated(v * static_cast<double>(w) + 9.0);
        *peak = Saturate(int64_t{*peak} - BEAT_PEAK_FALL);
        if (b >= *peak)
            *peak = b;
        else
            b = *peak;
    }
    r.Shown = b;
    if (b > 0) {
        const uint16_t low = static_cast<uint16_t>(static_cast<uint32_t>(b) & 0xFFFFu);
        // levelMax only grows, so a nonzero start keeps the division below defined.
        if (low > *levelMax) *levelMax = low;
        // Unsigned 32-bit, the product taken modulo 2^32.
        r.Percent = static_cast<int32_t>(static_cast<uint32_t>(b) * 100u / *levelMax);
    } else {
        r.Percent = 0;
    }
    r.Lit = Saturate(int64_t{halfWidth} * b / 128);
    if (r.Lit < 1) r.Lit = 1;
    return r;
}

int LitBars(int32_t n) {
    int lit = 0;
    for (int k = 0; k < BEAT_BARS; ++k)
        if (BarLit(n, k)) ++lit;
    return lit;
}

}  // namespace kvw
