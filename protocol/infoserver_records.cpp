/*
 * Copies raw message bytes into a status record or a string, reading no further than the size the
 * caller gives.
 */
#include "protocol/infoserver.h"

#include <cstring>

namespace kv {

bool DecodePlayerStatus(const void* data, uint32_t size, PlayerStatus* out) {
    if (data == nullptr || out == nullptr || size < PLAYER_STATUS_SIZE) return false;
    std::memcpy(out, data, PLAYER_STATUS_SIZE);
    return true;
}

std::string DecodeText(const void* data, uint32_t size, std::size_t maxLen) {
    if (data == nullptr) return std::string();
    const char* p = static_cast<const char*>(data);
    std::size_t limit = size < maxLen ? size : maxLen;
    const void* nul = std::memchr(p, 0, limit);
    // Without a NUL the text ends at the limit: size 5 of "Unterminated" gives "Unter".
    std::size_t n = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - p) : limit;
    return std::string(p, n);
}

}  // namespace kv
