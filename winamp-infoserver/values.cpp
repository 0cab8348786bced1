/*
 * Stateless conversions: the title filter empties titles of streams not yet playing, the numeric
 * functions bring out-of-range answers into range, and the tag function copies a bounded buffer
 * into a string.
 */
#include "winamp-infoserver/values.h"

#include <cstring>

namespace kv {

std::string FilterStreamTitle(const std::string& title) {
    const auto has = [&](const char* s) { return title.find(s) != std::string::npos; };
    if (has("[Connecting]")) return std::string();
    // "[ICY 200" is dropped here, while "[ICY 404" goes on to the later tests.
    if (has("[ICY ") && !has("[ICY 4")) return std::string();
    if (has("[Buffer: ")) return std::string();
    if (BeginsWithHttp(title)) return std::string();
    return title;
}

bool BeginsWithHttp(const std::string& text) {
    // Only 'H', 'T', 'P' lower-case to these letters in the ANSI code pages, so
    // an ASCII comparison equals the locale's lower-casing here.
    static const char http[] = "http";
    if (text.size() < 4) return false;
    for (int i = 0; i < 4; ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != http[i]) return false;
    }
    return true;
}

uint32_t VolumePercent(int32_t answer) {
    uint32_t v = answer < 0 ? 0u : answer > 255 ? 255u : static_cast<uint32_t>(answer);
    // Division truncates: 128 gives 50, 254 gives 99, and only 255 gives 100.
    return v * 100u / 255u;
}

int32_t PositionSeconds(int32_t milliseconds) { return milliseconds < 0 ? 0 : milliseconds / 1000; }

int32_t TrackLengthSeconds(int32_t seconds) { return seconds < 0 ? 0 : seconds; }

std::string TagBufferText(const char* buffer, uint32_t limit) {
    if (buffer == nullptr) return std::string();
    // The search ends at limit, so a buffer without a NUL yields exactly limit bytes.
    const void* nul = std::memchr(buffer, 0, limit);
    size_t n = nul ? static_cast<size_t>(static_cast<const char*>(nul) - buffer) : limit;
    return std::string(buffer, n);
}

}  // namespace kv
