/*
 * Turns the raw numbers of the info server into lengths, texts, percentages and picture ids.
 * ApplyStatus runs a whole status record through the other functions, while the provider window
 * also calls some of them singly for notices. No state is kept between calls: what has to survive
 * a record, the two rates, comes in through the caller's StatusValues.
 */
#include "provider-winamp/track_values.h"

#include <cstdio>
#include <cstring>

#include "provider-winamp/resource.h"

namespace kvw {

void FormatPlayTime(int32_t seconds, char (&text)[LENGTH_TEXT_SIZE]) {
    const char* fixed = nullptr;
    switch (seconds) {
    case LENGTH_UNKNOWN:
        fixed = "--:--:--";
        break;
    case LENGTH_NONE_STOPPED:
        fixed = "        ";
        break;
    case LENGTH_STREAM:
        fixed = "[stream]";
        break;
    default:
        break;
    }
    if (fixed) {
        std::snprintf(text, sizeof text, "%s", fixed);
        return;
    }
    // Truncated division: the remainder keeps the sign of the seconds.
    int32_t m = seconds / 60;
    // 3725 gives m = 62 and r = 5, then h = 1 and m = 2: "01:02:05". A negative value with no
    // fixed text keeps its signs: -61 gives "00:-1:-1".
    const int32_t r = seconds - 60 * m;
    int32_t h = 0;
    if (m > 59) {  // the same as taking 60 minutes off until at most 59 remain
        h = m / 60;
        m -= 60 * h;
    }
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(h), static_cast<int>(m), static_cast<int>(r));
}

int32_t ShownLength(int32_t trackLength, int32_t playState) {
    // Zero is mapped first so that the next test catches it too: 0 while playing goes to -2 and
    // then to LENGTH_STREAM, 0 while stopped stays blank.
    int32_t length = trackLength == 0 ? LENGTH_NONE_STOPPED : trackLength;
    if (length < 0 && (playState == kv::PLAY_PLAYING || playState == kv::PLAY_PAUSED)) length = LENGTH_STREAM;
    return length;
}

int32_t TimePercent(int32_t position, int32_t length) {
    if (length == 0) return 0;
    const uint32_t product = static_cast<uint32_t>(position) * 100u;
    // 30 of 240 seconds is 3000 / 240 = 12. A negative length becomes a huge divisor, so a stream
    // (-3) at 30 seconds gives 0 without a case of its own.
    return static_cast<int32_t>(product / static_cast<uint32_t>(length));
}

uint16_t StatePicture(int32_t playState) {
    if (playState == kv::PLAY_PLAYING) return IDB_PLAY;
    if (playState == kv::PLAY_PAUSED) return IDB_PAUSE;
    return IDB_STOP;
}

uint16_t RepeatPicture(int32_t repeat) {
    if (repeat == 1) return IDB_REPEAT;
    if (repeat == 2) return IDB_REPEAT_LOOP;
    return IDB_REPEAT_OFF;
}

uint16_t ChannelsPicture(int32_t channels) {
    if (channels == 1) return IDB_MONO;
    if (channels == 2) return IDB_STEREO;
    return 0;
}

uint16_t ShufflePictureFromStatus(int32_t shuffle) { return shuffle != 0 ? IDB_SHUFFLE : IDB_SHUFFLE_OFF; }

uint16_t ShufflePictureFromEvent(int32_t shuffle) { return shuffle == 1 ? IDB_SHUFFLE : IDB_SHUFFLE_OFF; }

void ApplyStatus(const kv::PlayerStatus& s, StatusValues* v) {
    v->TimeSeconds = s.Position;
    if (s.SampleRate != 0) v->KHz = s.SampleRate;
    if (s.BitRate != 0) v->KBit = s.BitRate;
    v->LengthSeconds = ShownLength(s.TrackLength, s.PlayState);
    FormatPlayTime(v->LengthSeconds, v->LengthText);
    v->Channels = ChannelsPicture(s.Channels);
    v->Repeat = RepeatPicture(s.Repeat);
    v->Shuffle = ShufflePictureFromStatus(s.Shuffle);
    // Comes after the time and the shown length because it is worked out from both.
    v->TimePercent = TimePercent(v->TimeSeconds, v->LengthSeconds);
    v->State = StatePicture(s.PlayState);
}

}  // namespace kvw
