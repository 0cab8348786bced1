// The player's values as the plug-in reads them: any bytes as a bit-rate
// text, any 8 bytes as a position.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "wmp-infoserver/player_values.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const int32_t rate = wmpdeck::ParseBitRate(text.c_str());
    (void)rate;
    if (size >= sizeof(double)) {
        double seconds;
        std::memcpy(&seconds, data, sizeof seconds);
        const int32_t whole = wmpdeck::WholeSeconds(seconds);
        (void)whole;
    }
    for (size_t i = 0; i < size && i < 4; ++i) {
        const int32_t state = static_cast<int8_t>(data[i]);
        if (wmpdeck::PlayStateNotice(state) != 0 && (state < 1 || state > 11)) __builtin_trap();
    }
    return 0;
}
