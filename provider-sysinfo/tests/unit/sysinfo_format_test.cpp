/*
 * Checks the text functions with fixed tables of inputs and results, without Windows or a
 * registry. Many rows sit right at a border, one step to either side of a rounding or a cut, so a
 * shifted comparison shows up at once. Apart from the locale, which one test switches and sets
 * back, the tests share nothing and can run in any order.
 */
#include "provider-sysinfo/sysinfo_format.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>

namespace {

// 2349 leaves 49 and goes down, 2350 leaves 50 and goes up. The last rows cross the 32-bit range:
// 4294967250 rounds to 4294967300, which is above 2^32 - 1 and would wrap in a 32-bit result.
TEST(SysInfoFormat, ClockRoundsToNearestHundred) {
    const struct {
        uint32_t mhz;
        uint64_t rounded;
    } cases[] = {{2349, 2300},
                 {2350, 2400},
                 {2394, 2400},
                 {50, 100},
                 {49, 0},
                 {0, 0},
                 {2400, 2400},
                 {99, 100},
                 {150, 200},
                 {4294967249u, 4294967200ull},
                 {4294967250u, 4294967300ull},
                 {4294967295u, 4294967300ull}};
    for (const auto& c : cases)
        EXPECT_EQ(c.rounded, kvsys::RoundClock(c.mhz)) << c.mhz;
}

// The first two rows stand on either side of the limit: 28185737 / 1342178 is 20, which adds no
// unit, and one byte more makes 21 and so 128 MB. For 17044602880 bytes c is 12699, so 126 units
// become 127, which is 16256 MB; whole GB are cut, not rounded, and 15 remain.
TEST(SysInfoFormat, MemoryTable) {
    const struct {
        uint64_t bytes;
        uint64_t mb;
        const char* text;  // with a clock of 1000 MHz
    } cases[] = {
        {28185737, 0, "1.00 GHz, 0 MB RAM"},
        {28185738, 128, "1.00 GHz, 128 MB RAM"},
        {536870912, 512, "1.00 GHz, 512 MB RAM"},
        {796917760, 768, "1.00 GHz, 768 MB RAM"},
        {1048576000, 1024, "1.00 GHz, 1.00 GB RAM"},
        {1593835520, 1536, "1.00 GHz, 1.00 GB RAM"},
        {2146435072, 2048, "1.00 GHz, 2.00 GB RAM"},
        {4294967295u, 4096, "1.00 GHz, 4.00 GB RAM"},
        {0, 0, "1.00 GHz, 0 MB RAM"},
        // Above 4 GB, in 64 bits.
        {4294967296ull, 4096, "1.00 GHz, 4.00 GB RAM"},
        {8589934592ull, 8192, "1.00 GHz, 8.00 GB RAM"},
        {17179869184ull, 16384, "1.00 GHz, 16.00 GB RAM"},
        {17044602880ull, 16256, "1.00 GHz, 15.00 GB RAM"},  // 16 GiB less what the firmware keeps
        {1099511627776ull, 1048576, "1.00 GHz, 1024.00 GB RAM"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.mb, kvsys::MemoryMegabytes(c.bytes)) << c.bytes;
        EXPECT_EQ(c.text, kvsys::CpuRamText(1000, c.bytes)) << c.bytes;
    }
}

TEST(SysInfoFormat, CpuRamTextAsTheCLocalePrintsIt) {
    const struct {
        uint32_t mhz;
        uint32_t bytes;
        const char* text;
    } cases[] = {
        {2394, 2146435072, "2.40 GHz, 2.00 GB RAM"},
        {2400, 2146435072, "2.40 GHz, 2.00 GB RAM"},
        {1800, 536870912, "1.80 GHz, 512 MB RAM"},
        {2349, 536870912, "2.30 GHz, 512 MB RAM"},
        {50, 536870912, "0.10 GHz, 512 MB RAM"},
        {3049, 536870912, "3.00 GHz, 512 MB RAM"},
        {4294967295u, 536870912, "4294967.30 GHz, 512 MB RAM"},
        {49, 536870912, ""},
        {0, 536870912, ""},
    };
    // A locale with a decimal comma changes nothing.
    const char* german = std::setlocale(LC_ALL, "de_DE.UTF-8");
    // setlocale returns null where the German locale is not installed; the rows are then still
    // checked, under the locale in force, and the failure message leaves out its suffix.
    for (const auto& c : cases) {
        const uint64_t clock = kvsys::RoundClock(c.mhz);
        EXPECT_EQ(c.text, kvsys::CpuRamText(clock, c.bytes)) << c.mhz << (german ? " (de_DE)" : "");
        if (clock != 0 && clock < 1000000) {  // the same bytes "%.2f" gives in the C locale
            // printf takes its decimal point from the process locale, so the reference text has to
            // be made under "C". German is set again afterwards, or the remaining rows would no
            // longer be tested against a decimal comma.
            std::setlocale(LC_ALL, "C");
            char ref[32];
            std::snprintf(ref, sizeof ref, "%.2f GHz", static_cast<double>(clock) * 0.001);
            // The reference covers only the clock, so the comparison stops at its length and
            // leaves the memory part alone.
            EXPECT_EQ(0, std::strncmp(ref, kvsys::CpuRamText(clock, c.bytes).c_str(), std::strlen(ref))) << ref;
            if (german) std::setlocale(LC_ALL, "de_DE.UTF-8");
        }
    }
    // The locale belongs to the whole process; left German it would carry over into later tests.
    std::setlocale(LC_ALL, "C");
}

TEST(SysInfoFormat, VersionText) {
    EXPECT_EQ("5.01.2600", kvsys::VersionText(5, 1, 2600));
    EXPECT_EQ("6.00.6001", kvsys::VersionText(6, 0, 6001));
    // The widths are minimums: a long build number is printed whole, while 1 becomes "01" and 0
    // becomes "0000".
    EXPECT_EQ("4.10.67766446", kvsys::VersionText(4, 10, 67766446));
    EXPECT_EQ("10.00.19045", kvsys::VersionText(10, 0, 19045));
    EXPECT_EQ("0.00.0000", kvsys::VersionText(0, 0, 0));
    // The sign counts towards the width: "-1" already fills two places, and -1 in four places is
    // "-001".
    EXPECT_EQ("-1.-1.-001", kvsys::VersionText(-1, -1, -1));  // signed, as given
    // The longest text there is: 11 + 1 + 10 + 1 + 11 = 34 characters, within the 48-byte buffer
    // of VersionText.
    EXPECT_EQ("-2147483648.2147483647.-2147483648", kvsys::VersionText(INT32_MIN, INT32_MAX, INT32_MIN));
}

TEST(SysInfoFormat, TrimAndProcessorText) {
    const struct {
        std::string raw, trimmed;
    } cases[] = {
        {"  Intel(R) Core(TM) i5 CPU  \t", "Intel(R) Core(TM) i5 CPU"},
        {"\x01\x1F \x7F\x20", "\x7F"},  // 127 stays
        {"    ", ""},
        {"", ""},
        {"\t\r\n", ""},
        {"\xA0Name\xFF", "\xA0Name\xFF"},  // bytes of 128 and up stay
        {" inner  blanks stay ", "inner  blanks stay"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.trimmed, kvsys::Trim(c.raw)) << c.raw;
        // These names are all shorter than 99 characters, so nothing is cut and ProcessorText has
        // to agree with Trim.
        EXPECT_EQ(c.trimmed, kvsys::ProcessorText(c.raw)) << c.raw;
    }
    const std::string name120 = "  " + std::string(60, 'A') + std::string(60, 'B') + " ";
    // The two leading blanks go before the cut, leaving 60 + 39 = 99 letters; cutting first would
    // keep only 37 of the B's.
    EXPECT_EQ(std::string(60, 'A') + std::string(39, 'B'), kvsys::ProcessorText(name120));
    // A cut that ends in blanks leaves none at the end.
    const std::string cutAtBlank = std::string(97, 'C') + "    D";
    // The first 99 of the 102 characters are 97 C's and two blanks, which the second trim takes
    // off.
    EXPECT_EQ(std::string(97, 'C'), kvsys::ProcessorText(cutAtBlank));
}

TEST(SysInfoFormat, TextOfStopsAtNulOrEnd) {
    const char withNul[] = {'a', 'b', 0, 'c'};
    EXPECT_EQ("ab", kvsys::TextOf(withNul, sizeof withNul));
    const char full[] = {'x', 'y', 'z'};
    // No NUL in this array, so only the size ends the text; reading on would run past it.
    EXPECT_EQ("xyz", kvsys::TextOf(full, sizeof full));
    EXPECT_EQ("", kvsys::TextOf(full, 0));
}

TEST(SysInfoFormat, StoreValueCutsAt99AndClearsTheRest) {
    for (std::size_t len : {0u, 1u, 20u, 98u, 99u, 100u, 120u, 600u}) {
        char buffer[kvsys::VALUE_SIZE];
        // The filler is a capital and the text is lower case, so a byte StoreValue fails to write
        // cannot pass for a character or a zero.
        std::memset(buffer, 'Z', sizeof buffer);
        std::string s;
        for (std::size_t i = 0; i < len; ++i)
            s += static_cast<char>('a' + i % 26);
        kvsys::StoreValue(buffer, s);
        // At 98, 99 and 100 characters the kept lengths are 98, 99 and 99: byte 99 stays zero
        // however long the text is.
        const std::size_t kept = len < 99 ? len : 99;
        EXPECT_EQ(0, std::memcmp(buffer, s.data(), kept)) << len;
        for (std::size_t i = kept; i < sizeof buffer; ++i)
            EXPECT_EQ(0, buffer[i]) << len << " at " << i;
    }
}

}  // namespace
