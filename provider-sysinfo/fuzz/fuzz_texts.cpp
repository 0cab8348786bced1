// Registry bytes of any shape through the text steps of kvSysInfo: every
// value stays within its buffer, NUL-terminated, without blanks at its ends.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "provider-sysinfo/sysinfo_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text = kvsys::TextOf(reinterpret_cast<const char*>(data), size);
    if (text.size() > size || text.find('\0') != std::string::npos) std::abort();

    char buffer[kvsys::VALUE_SIZE + 1];
    buffer[kvsys::VALUE_SIZE] = 'G';  // guard byte past the value
    kvsys::StoreValue(*reinterpret_cast<char(*)[kvsys::VALUE_SIZE]>(buffer), kvsys::ProcessorText(text));
    const std::size_t len = std::strlen(buffer);
    if (len > kvsys::VALUE_CHARS || buffer[kvsys::VALUE_SIZE] != 'G') std::abort();
    if (len > 0 && (static_cast<unsigned char>(buffer[0]) <= 32 || static_cast<unsigned char>(buffer[len - 1]) <= 32))
        std::abort();

    kvsys::StoreValue(*reinterpret_cast<char(*)[kvsys::VALUE_SIZE]>(buffer), "Microsoft Windows " + text);
    if (std::strlen(buffer) > kvsys::VALUE_CHARS || buffer[kvsys::VALUE_SIZE] != 'G') std::abort();

    if (size >= 8) {  // clock and memory from the same bytes
        uint32_t mhz;
        uint64_t bytes = 0;  // 64-bit totals from 12 bytes on
        std::memcpy(&mhz, data, 4);
        std::memcpy(&bytes, data + 4, size >= 12 ? 8 : 4);
        const std::string cpu = kvsys::CpuRamText(kvsys::RoundClock(mhz), bytes);
        if (cpu.size() > kvsys::VALUE_CHARS || (mhz >= 50) != !cpu.empty()) std::abort();
    }
    return 0;
}
