/*
 * Turns raw numbers and registry bytes into the texts of the value buffers. Clock and memory meet
 * in CpuRamText, which needs a clock already passed through RoundClock and converts the memory
 * itself. The functions share no state.
 */
#include "provider-sysinfo/sysinfo_format.h"

#include <cstdio>
#include <cstring>

namespace kvsys {

uint64_t RoundClock(uint32_t mhz) {
    const uint64_t base = static_cast<uint64_t>(mhz / 100) * 100;
    return mhz % 100 < 50 ? base : base + 100;
}

uint64_t MemoryMegabytes(uint64_t totalPhys) {
    const uint64_t c = totalPhys / 1342178;  // hundredths of 128 MiB, 1342178 = ceil(128 MiB / 100)
    // 536870912 bytes fall just short of 400 hundredths: c = 399, and the remainder 99 lifts 3
    // units to 4, 512 MB.
    const uint64_t d = c / 100 + (c % 100 > 20 ? 1 : 0);
    return d * 128;
}

std::string CpuRamText(uint64_t roundedClock, uint64_t totalPhys) {
    if (roundedClock == 0) return std::string();
    // clock x 0.001 with two decimals: the clock is a multiple of 100, so the
    // second decimal is 0 and "%.2f" rounds nothing.
    const unsigned long long ghz = roundedClock / 1000, hundredths = (roundedClock % 1000) / 10;
    const unsigned long long mb = MemoryMegabytes(totalPhys);
    char text[96];
    // mb moves in steps of 128, so 896 is the last value shown in MB and 1024 the first in GB. The
    // division drops the fraction: 1536 gives 1 GB.
    if (mb > 1000)
        std::snprintf(text, sizeof text, "%llu.%02llu GHz, %llu.00 GB RAM", ghz, hundredths, mb / 1024);
    else
        std::snprintf(text, sizeof text, "%llu.%02llu GHz, %llu MB RAM", ghz, hundredths, mb);
    return text;
}

std::string VersionText(int32_t major, int32_t minor, int32_t build) {
    char text[48];
    std::snprintf(text, sizeof text, "%d.%02d.%04d", static_cast<int>(major), static_cast<int>(minor),
                  static_cast<int>(build));
    return text;
}

std::string TextOf(const char* data, std::size_t size) {
    const void* nul = std::memchr(data, 0, size);
    return std::string(data, nul != nullptr ? static_cast<const char*>(nul) - data : size);
}

std::string Trim(const std::string& s) {
    auto cut = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    std::size_t begin = 0, end = s.size();
    while (begin < end && cut(s[begin]))
        ++begin;
    while (end > begin && cut(s[end - 1]))
        --end;
    return s.substr(begin, end - begin);
}

// Trimming first keeps leading blanks from using up the 99 characters; trimming again removes
// blanks the cut has laid bare.
std::string ProcessorText(const std::string& raw) { return Trim(Trim(raw).substr(0, VALUE_CHARS)); }

void StoreValue(char (&buffer)[VALUE_SIZE], const std::string& s) {
    const std::size_t n = s.size() < VALUE_CHARS ? s.size() : VALUE_CHARS;
    std::memcpy(buffer, s.data(), n);
    std::memset(buffer + n, 0, VALUE_SIZE - n);
}

}  // namespace kvsys
