// What the plug-in makes of the player's values: whole seconds from a
// position, the protocol's play state and notice for a player state, the bit
// rate from its text, the repeat field. No windows.h here: natively testable.
#pragma once
#include <cstddef>
#include <cstdint>

namespace wmpdeck {

// The player's play states (WMPPlayState).
enum PlayerState : int32_t {
    PS_UNDEFINED = 0,
    PS_STOPPED = 1,
    PS_PAUSED = 2,
    PS_PLAYING = 3,
    PS_SCAN_FORWARD = 4,
    PS_SCAN_REVERSE = 5,
    PS_BUFFERING = 6,
    PS_WAITING = 7,
    PS_MEDIA_ENDED = 8,
    PS_TRANSITIONING = 9,
    PS_READY = 10,
    PS_RECONNECTING = 11,
};
constexpr int32_t OPEN_STATE_MEDIA_OPEN = 13;  // wmposMediaOpen

constexpr int32_t SAMPLE_RATE_PLACEHOLDER = 44;
constexpr int32_t CHANNELS_PLACEHOLDER = 2;

// Seconds truncated toward zero through a signed 64-bit integer, low 32 bits
// kept; NaN, the infinities and values beyond the 64-bit range give 0.
int32_t WholeSeconds(double seconds);

// PlayerStatus.PlayState for a player state: PLAY_STOPPED, PLAY_PLAYING or
// PLAY_PAUSED for the states 1 to 11, any other value unchanged.
int32_t StatusPlayState(int32_t playerState);

// The WM_INFOSERVER_EVENT code for a player state (ISE_PLAY, ISE_PAUSE or
// ISE_STOP), or 0 for the states outside 1 to 11.
int32_t PlayStateNotice(int32_t playerState);

// A decimal number at the start of text (leading white space, an optional
// sign, digits), saturated to the 32-bit range; 0 without digits or text.
int32_t ParseBitRate(const char* text);

// PlayerStatus.Repeat: 2 for "loop", else 1 for "autoRewind", else 0.
int32_t RepeatField(bool autoRewind, bool loop);

// The length of a UTF-16 text of `units` code units as the converter takes
// it (a positive int), or 0 when there is nothing to convert or it is too long.
int ConvertibleLength(std::size_t units);

}  // namespace wmpdeck
