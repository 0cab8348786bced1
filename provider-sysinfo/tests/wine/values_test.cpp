// kvSysInfo's values from registry texts set in the private prefix: the
// processor name and clock, and the Windows product name. Every value
// changed here is put back as it was.
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <vector>

#include "provider-sysinfo/sysinfo_format.h"
#include "provider-sysinfo/tests/wine/sysinfo_test.h"

namespace {

// The last component is a backslash followed by the digit 0, a subkey called "0", not a NUL
// escape.
constexpr char CPU_KEY[] = "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0";
constexpr char NT_KEY[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

// A value of HKEY_LOCAL_MACHINE, saved when made and restored when gone.
class SavedValue {
public:
    SavedValue(const char* path, const char* name) : saved_(HKEY_LOCAL_MACHINE, path, name) {
        EXPECT_TRUE(saved_.KeyExisted()) << path;
    }
    // Restoring in the destructor also covers tests that an assertion or a skip leaves early.
    ~SavedValue() { EXPECT_TRUE(saved_.Restore()); }
    // Raw bytes of any type; a null data pointer deletes the value.
    void Set(DWORD type, const void* data, std::size_t size) {
        if (data == nullptr) {
            saved_.Delete();
            return;
        }
        // A failed assertion returns from Set alone; the calling test goes on.
        ASSERT_TRUE(saved_.Set(type, data, size));
    }
    void SetText(const std::string& s) { Set(REG_SZ, s.c_str(), s.size() + 1); }
    void SetDword(DWORD v) { Set(REG_DWORD, &v, sizeof v); }

private:
    kvtest::SavedRegistryValue saved_;
};

// Starts the host for each test, so a test only changes the registry and asks for the gathered
// text.
class Values : public kvsystest::SysInfoTest {
protected:
    void SetUp() override {
        SysInfoTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so without this check
        // Start would run on a host whose library did not load.
        if (HasFatalFailure()) return;
        ASSERT_TRUE(host_.Start()) << host_.Error();
    }
    // Runs one update, which must report 1, and returns the item's text up to its first NUL. Byte
    // 99 must be NUL, so a text has at most 99 characters.
    std::string Gathered(int32_t id) {
        EXPECT_EQ(1, host_.Update());
        const std::string raw = kvsystest::RawValue(host_, id);
        EXPECT_EQ('\0', raw[99]);
        return raw.c_str();
    }
    // The machine's whole memory, above 4 GB too.
    static uint64_t TotalPhys() {
        MEMORYSTATUSEX ms = {};
        // GlobalMemoryStatusEx fails unless the structure's size is filled in first.
        ms.dwLength = sizeof ms;
        GlobalMemoryStatusEx(&ms);
        return ms.ullTotalPhys;
    }
    // Repeats the alphabet from first, so 28 letters end in "ZAB" and a cut at the wrong place
    // shows in the content as well as in the length.
    static std::string Letters(std::size_t n, char first = 'A') {
        std::string s;
        for (std::size_t i = 0; i < n; ++i)
            s += static_cast<char>(first + i % 26);
        return s;
    }
};

TEST_F(Values, ProcessorNameIsTrimmedAndCut) {
    SavedValue name(CPU_KEY, "ProcessorNameString");
    // The leading blanks must go before the cut: cutting to 99 first would leave only 97 letters.
    const std::string long120 = "  " + Letters(120);
    std::string binary100 = Letters(100, 'a');  // fills a 100-byte buffer, no NUL
    // The cases share one host and run in order, so each also shows that the previous text is
    // gone. In the last one a cut at 99 falls just after a blank following 98 letters, and that
    // blank must go too.
    const struct {
        DWORD type;
        std::string data;  // written without a NUL of its own
        bool missing;
        std::string expected;
    } cases[] = {
        {REG_SZ, "   Kv Test CPU  @ 2.39GHz \t", false, "Kv Test CPU  @ 2.39GHz"},
        {REG_SZ, "", true, ""},  // a later update keeps nothing of the last one
        {REG_SZ, " \t \r\n ", false, ""},
        {REG_SZ, long120, false, Letters(99)},
        {REG_BINARY, binary100, false, Letters(99, 'a')},
        {REG_SZ, "\xB5Proc\xFF", false, "\xB5Proc\xFF"},
        {REG_SZ, Letters(98) + "      X", false, Letters(98)},
    };
    for (const auto& c : cases) {
        if (c.missing) {
            name.Set(c.type, nullptr, 0);
        } else if (c.type == REG_SZ) {
            name.SetText(c.data);
        } else {
            // Writes exactly the given bytes, whereas SetText adds a NUL.
            name.Set(c.type, c.data.data(), c.data.size());
        }
        EXPECT_EQ(c.expected, Gathered(kvsystest::COMPUTER_TYPE)) << "[" << c.data << "]";
    }
}

TEST_F(Values, ClockAndMemoryLine) {
    SavedValue mhz(CPU_KEY, "~MHz");
    const uint64_t total = TotalPhys();
    // The memory part comes from the library's own formatter, so these cases check the clock and
    // how the line is joined, not the memory figure itself.
    const std::string memory = kvsys::CpuRamText(1000, total).substr(10);  // after "1.00 GHz, "
    const WORD twoBytes = 2394;
    // The clock is rounded to the nearest 100 MHz: 2394 gives 2.40, 2349 gives 2.30 and 50 gives
    // 0.10. 49 rounds to zero, which empties the whole line, memory included. The first case
    // returns at the end to show that a good value is read again after the bad ones.
    const struct {
        DWORD type;
        const void* data;
        std::size_t size;
        std::string expected;
    } cases[] = {
        {REG_DWORD, "\x5A\x09\x00\x00", 4, "2.40 GHz, " + memory},  // 2394
        {REG_DWORD, "\x2D\x09\x00\x00", 4, "2.30 GHz, " + memory},  // 2349
        {REG_DWORD, "\x31\x00\x00\x00", 4, ""},                     // 49
        {REG_DWORD, "\x32\x00\x00\x00", 4, "0.10 GHz, " + memory},  // 50
        {REG_DWORD, "\x00\x00\x00\x00", 4, ""},
        {REG_DWORD, nullptr, 0, ""},     // missing
        {REG_SZ, "2394", 5, ""},         // not a 4-byte number
        {REG_BINARY, &twoBytes, 2, ""},  // too short to read
        {REG_DWORD, "\x5A\x09\x00\x00", 4, "2.40 GHz, " + memory},
    };
    for (const auto& c : cases) {
        mhz.Set(c.type, c.data, c.size);
        EXPECT_EQ(c.expected, Gathered(kvsystest::CPU_RAM)) << "expected [" << c.expected << "]";
    }
}

TEST_F(Values, ClockTextIgnoresTheProcessLocale) {
    SavedValue mhz(CPU_KEY, "~MHz");
    mhz.SetDword(2394);
    // Runtimes differ in the locale names they accept, so several spellings are tried; a refused
    // name leaves the locale unchanged.
    const char* german = nullptr;
    for (const char* name : {"German_Germany.1252", "de-DE", "German"})
        if ((german = std::setlocale(LC_ALL, name)) != nullptr) break;
    if (german == nullptr) GTEST_SKIP() << "no German locale in this runtime";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.2f", 2.4);
    const std::string text = Gathered(kvsystest::CPU_RAM);
    // The locale belongs to the whole process, so it is put back before the check and before other
    // tests run.
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(0u, text.find("2.40 GHz, ")) << text << " (this locale prints " << probe << ")";
}

TEST_F(Values, ProductNameWithBlankAndServicePack) {
    SavedValue product(NT_KEY, "ProductName");
    OSVERSIONINFOA vi = {};
    vi.dwOSVersionInfoSize = sizeof vi;
    ASSERT_TRUE(GetVersionExA(&vi));
    ASSERT_EQ(static_cast<DWORD>(VER_PLATFORM_WIN32_NT), vi.dwPlatformId);
    // The blank is there even when the service pack text is empty.
    const std::string sp = " " + std::string(vi.szCSDVersion);
    const std::string name20 = "Kv Test Windows 2026";
    const std::string long120 = Letters(120);
    const std::string full512 = Letters(512);  // binary, fills the 512-byte buffer
    // 511 letters and their NUL just fit 512 bytes, while 600 do not and give the same fallback
    // name as a missing value. A present but empty name does not fall back: only the blank and
    // service pack remain.
    const struct {
        DWORD type;
        std::string data;
        bool missing;
        std::string expected;
    } cases[] = {
        {REG_SZ, name20, false, (name20 + sp).substr(0, 99)},
        {REG_SZ, long120, false, Letters(99)},
        {REG_SZ, "", true, ("Microsoft Windows" + sp).substr(0, 99)},
        {REG_BINARY, full512, false, Letters(99)},
        {REG_SZ, Letters(511), false, Letters(99)},
        {REG_SZ, Letters(600), false, ("Microsoft Windows" + sp).substr(0, 99)},  // longer than 512 bytes
        {REG_SZ, "", false, sp.substr(0, 99)},
    };
    for (const auto& c : cases) {
        if (c.missing)
            product.Set(c.type, nullptr, 0);
        else if (c.type == REG_SZ)
            product.SetText(c.data);
        else
            product.Set(c.type, c.data.data(), c.data.size());
        EXPECT_EQ(c.expected, Gathered(kvsystest::SYSTEM_NAME)) << "[" << c.data << "]";
    }
    // Without a service pack the text must end in the blank, which is not trimmed here as it is
    // for the processor name.
    if (vi.szCSDVersion[0] == '\0') {
        product.SetText(name20);
        const std::string name = Gathered(kvsystest::SYSTEM_NAME);
        EXPECT_EQ(21u, name.size()) << "20 characters and the blank";
        EXPECT_EQ(' ', name.back());
    }
}

}  // namespace
