/*
 * Turns raw player values into protocol fields with pure functions that keep no state. Input that
 * is missing, not finite or too large ends in a defined result, 0 or a saturated number, so
 * callers need no checks of their own. The notice for a player state is derived from its status
 * mapping, which keeps the two in step.
 */
#include "wmp-infoserver/player_values.h"

#include <climits>
#include <cmath>

#include "protocol/infoserver.h"

namespace wmpdeck {

int32_t WholeSeconds(double seconds) {
    // -2^63 is exact as a double; 2^63 is the first value beyond the range.
    constexpr double LIMIT = 9223372036854775808.0;
    // This must precede the cast, since converting a double outside the 64-bit range is undefined.
    if (!std::isfinite(seconds) || seconds >= LIMIT || seconds < -LIMIT) return 0;
    const int64_t whole = static_cast<int64_t>(seconds);
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(whole)));
}

int32_t StatusPlayState(int32_t playerState) {
    switch (playerState) {
    case PS_STOPPED:
    case PS_MEDIA_ENDED:
    case PS_READY:
        return kv::PLAY_STOPPED;
    case PS_PAUSED:
    case PS_WAITING:
        return kv::PLAY_PAUSED;
    case PS_PLAYING:
    case PS_SCAN_FORWARD:
    case PS_SCAN_REVERSE:
    case PS_BUFFERING:
    case PS_TRANSITIONING:
    case PS_RECONNECTING:
        return kv::PLAY_PLAYING;
    default:
        return playerState;
    }
}

int32_t PlayStateNotice(int32_t playerState) {
    if (playerState < PS_STOPPED || playerState > PS_RECONNECTING) return 0;
    // The range check above leaves only the three mapped results, so the default case means
    // playing.
    switch (StatusPlayState(playerState)) {
    case kv::PLAY_STOPPED:
        return kv::ISE_STOP;
    case kv::PLAY_PAUSED:
        return kv::ISE_PAUSE;
    default:
        return kv::ISE_PLAY;
    }
}

int32_t ParseBitRate(const char* text) {
    if (text == nullptr) return 0;
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    int64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        // Capping at 2147483648 after each digit bounds the next step at 21474836489, so a digit
        // string of any length cannot overflow 64 bits.
        if (value > int64_t(INT32_MAX) + 1) value = int64_t(INT32_MAX) + 1;  // stays saturated
    }
    if (negative) return value > INT32_MAX ? INT32_MIN : static_cast<int32_t>(-value);
    return value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value);
}

int32_t RepeatField(bool autoRewind, bool loop) { return loop ? 2 : autoRewind ? 1 : 0; }

int ConvertibleLength(std::size_t units) {
    // The limit leaves room for four output bytes per unit within an int.
    if (units == 0 || units > static_cast<std::size_t>(INT_MAX / 4)) return 0;
    return static_cast<int>(units);
}

}  // namespace wmpdeck
