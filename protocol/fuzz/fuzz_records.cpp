#include "protocol/infoserver.h"

#include <cstring>
#include <vector>

// The fuzzer hands over an exact-size heap copy, so any read past cbData is
// caught by ASan.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> copy(data, data + size);
    const uint32_t cb = static_cast<uint32_t>(size);
    kv::PlayerStatus s;
    kv::DecodePlayerStatus(copy.data(), cb, &s);
    std::string t = kv::DecodeText(copy.data(), cb, 255);
    if (t.size() > 255 || t.size() > size || std::memchr(t.data(), 0, t.size())) __builtin_trap();
    return 0;
}
