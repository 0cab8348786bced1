// Conversions of Winamp's answers into the values the server reports, and the
// filter for the titles Winamp shows while a stream connects. No windows.h.
#pragma once
#include <cstdint>
#include <string>

namespace kv {

// Empty for the titles of a stream that is connecting or buffering; else title.
std::string FilterStreamTitle(const std::string& title);

// True when text begins with "http" in any letter case.
bool BeginsWithHttp(const std::string& text);

// Winamp's volume (0..255; clamped when outside) in percent, 0..100.
uint32_t VolumePercent(int32_t answer);

// Play position in whole seconds from Winamp's milliseconds; negative is 0.
int32_t PositionSeconds(int32_t milliseconds);

// Track length in whole seconds; negative (no length) is 0.
int32_t TrackLengthSeconds(int32_t seconds);

// The text Winamp wrote into a tag buffer: up to its first NUL, at most limit bytes.
std::string TagBufferText(const char* buffer, uint32_t limit);

}  // namespace kv
