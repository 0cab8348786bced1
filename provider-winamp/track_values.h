// How the info server's records and notices become item values: the rules
// that need no window. Picture values are given as resource ids (0 for no
// picture); the caller maps them to its loaded bitmaps.
#pragma once
#include <cstddef>
#include <cstdint>

#include "protocol/infoserver.h"

namespace kvw {

constexpr std::size_t TEXT_VALUE_SIZE = 256;  // "Title", "Artist", "Album"
constexpr std::size_t LENGTH_TEXT_SIZE = 16;  // "Length"

constexpr int32_t LENGTH_UNKNOWN = -1;       // "--:--:--"
constexpr int32_t LENGTH_NONE_STOPPED = -2;  // blanks
constexpr int32_t LENGTH_STREAM = -3;        // "[stream]"

// The "Length" text of a length in seconds: -1, -2 and -3 as fixed texts,
// otherwise hours, minutes and seconds "%02d:%02d:%02d". At most 15
// characters and the NUL are written; a longer text is cut.
void FormatPlayTime(int32_t seconds, char (&text)[LENGTH_TEXT_SIZE]);

// "Length (sec.)" from a status record: 0 becomes -2, and a negative
// length while playing or paused becomes -3.
int32_t ShownLength(int32_t trackLength, int32_t playState);

// "Time (%)": position x 100 / length in unsigned 32-bit arithmetic
// (product modulo 2^32), 0 for length 0.
int32_t TimePercent(int32_t position, int32_t length);

// Picture ids for the status record and the notices.
uint16_t StatePicture(int32_t playState);            // 1 play, 3 pause, else stop
uint16_t RepeatPicture(int32_t repeat);              // 1 repeat, 2 loop, else off
uint16_t ChannelsPicture(int32_t channels);          // 1 mono, 2 stereo, else 0
uint16_t ShufflePictureFromStatus(int32_t shuffle);  // on unless 0
uint16_t ShufflePictureFromEvent(int32_t shuffle);   // on only for 1

// Every value a status record sets.
struct StatusValues {
    int32_t LengthSeconds;
    int32_t TimeSeconds;
    int32_t KHz;
    int32_t KBit;
    char LengthText[LENGTH_TEXT_SIZE];
    uint16_t Channels;
    uint16_t Repeat;
    uint16_t Shuffle;
    uint16_t State;
    int32_t TimePercent;
};

// Applies a PlayerStatus to the values: a sample or bit rate of 0 keeps the
// value in *v; everything else the record decides.
void ApplyStatus(const kv::PlayerStatus& s, StatusValues* v);

}  // namespace kvw
