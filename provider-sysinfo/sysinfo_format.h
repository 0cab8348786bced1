// The text arithmetic behind kvSysInfo's six values: clock rounding, the
// memory table, the version text, trimming and the 99-character cut.
// No windows.h: natively testable.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace kvsys {

constexpr std::size_t VALUE_SIZE = 100;              // every value buffer, with its NUL
constexpr std::size_t VALUE_CHARS = VALUE_SIZE - 1;  // at most this many characters

// The clock in MHz brought to the nearest multiple of 100 (a remainder of 50
// and up rounds up). 64-bit, so a clock just below 2^32 rounds past it.
uint64_t RoundClock(uint32_t mhz);

// Installed memory in MB, a multiple of 128, from the physical total in bytes:
// counted in hundredths of 128 MiB, a remainder above 20 counting as one more
// unit. 64-bit: machines have more than 4 GB.
uint64_t MemoryMegabytes(uint64_t totalPhys);

// The CPU/RAM text for a clock already brought to a multiple of 100:
// "2.40 GHz, 2.00 GB RAM" from 1000 MB up (whole GB), else "1.80 GHz, 512 MB RAM".
// The bytes are those of "%.2f" in the C locale, whatever the process locale.
// Empty for a clock of 0.
std::string CpuRamText(uint64_t roundedClock, uint64_t totalPhys);

// "%d.%02d.%04d": 5.01.2600.
std::string VersionText(int32_t major, int32_t minor, int32_t build);

// The text in a buffer of size bytes: up to its first NUL, or all of it.
std::string TextOf(const char* data, std::size_t size);

// s without its leading and trailing bytes of 32 and below (blanks and
// control characters; bytes of 128 and up stay).
std::string Trim(const std::string& s);

// Computer Type from the processor name: trimmed, cut to 99 characters, and
// trimmed again should the cut leave a blank at the end.
std::string ProcessorText(const std::string& raw);

// Stores s in a value buffer: its first 99 characters, zero bytes after.
void StoreValue(char (&buffer)[VALUE_SIZE], const std::string& s);

}  // namespace kvsys
