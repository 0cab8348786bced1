// Status records and notice values as the provider takes them from a
// server: the record is decoded from an exact-size copy, applied to the
// values, and every 32-bit word also goes through the beat step, the
// length text and the percentage.
#include <cstring>
#include <vector>

#include "protocol/infoserver.h"
#include "provider-winamp/beat.h"
#include "provider-winamp/track_values.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> copy(data, data + size);
    kvw::StatusValues v = {};
    v.KHz = 44;
    v.KBit = 128;
    kv::PlayerStatus s;
    if (kv::DecodePlayerStatus(copy.data(), static_cast<uint32_t>(size), &s)) {
        kvw::ApplyStatus(s, &v);
        if (std::memchr(v.LengthText, 0, sizeof v.LengthText) == nullptr) __builtin_trap();
    }
    int32_t peak = 0;
    uint16_t max = kvw::BEAT_LEVEL_MAX_START;
    for (size_t i = 0; i + 4 <= size; i += 4) {
        int32_t word;
        std::memcpy(&word, data + i, 4);
        const kvw::BeatStep b = kvw::StepBeat(word, &peak, &max, 80);
        if (b.Lit < 1 || max < kvw::BEAT_LEVEL_MAX_START || kvw::LitBars(b.Lit) > kvw::BEAT_BARS) __builtin_trap();
        char text[kvw::LENGTH_TEXT_SIZE];
        kvw::FormatPlayTime(word, text);
        if (std::memchr(text, 0, sizeof text) == nullptr) __builtin_trap();
        kvw::TimePercent(word, v.LengthSeconds);
    }
    return 0;
}
