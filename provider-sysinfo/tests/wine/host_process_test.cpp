// kvhost.exe, the stand-in host in a process of its own, over kvSysInfo:
// what it reports, line by line.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "common/handle.h"
#include "provider-sysinfo/tests/wine/sysinfo_test.h"

namespace {

// Runs the host to its end with the given arguments and returns its report as lines.
// GetTempFileNameA, called with 0, creates the file as well as naming it, so the name is taken
// before the host writes there. A failed expectation does not stop this function, so callers must
// be ready for an empty result.
std::vector<std::string> RunHost(const std::string& arguments) {
    char dir[MAX_PATH], file[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    GetTempFileNameA(dir, "kvh", 0, file);
    kvtest::ChildProcess child;
    EXPECT_TRUE(child.Start("\"" + kvtest::BinPath("kvhost.exe") + "\" \"" + kvsystest::DllPath() + "\" " + arguments +
                            " --out \"" + file + "\""));
    // Starts at a value other than the expected 0, so a wait that never sets it fails the next
    // check too.
    DWORD code = 99;
    EXPECT_TRUE(child.Wait(30000, &code));
    EXPECT_EQ(0u, code);
    std::vector<std::string> lines;
    // Binary mode keeps a carriage return in the line, where it would break the exact comparisons.
    std::ifstream in(file, std::ios::binary);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    // The stream is closed first because Windows refuses to delete a file held open without delete
    // sharing.
    in.close();
    DeleteFileA(file);
    return lines;
}

bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(HostProcess, ReportsResourcesItemsAndValues) {
    const std::vector<std::string> lines = RunHost("--cookie 7 --update 0 --watch 200");
    ASSERT_FALSE(lines.empty());
    char computer[100] = {}, user[100] = {};
    DWORD size = sizeof computer;
    ASSERT_TRUE(GetComputerNameA(computer, &size));
    // GetComputerNameA has overwritten size with the name's length, so it must be set to the
    // buffer size again.
    size = sizeof user;
    ASSERT_TRUE(GetUserNameA(user, &size));
    const std::string expected[] = {
        "export ProviderPluginProc 1",
        "module-type {A8C7FC28-EAF1-0003-41B6-D39B1879C0B8}",
        "string 100 0400 Windows Systeminfos",
        "string 100 0407 Windows Systeminfos",
        "string 101 0400 Information",
        "string 101 0407 Allge. Informationen",
        "string 102 0400 Plugin for Windows",
        "string 102 0407 Plugin f\xFCr Windows",
        "register cookie=7 items=6 icon=1 id={A8C7FC44-EAF1-0003-41B6-D39B1879C0B8} name=Windows",
        "item 0 10 3 System Name",
        "item 5 15 3 CPU/RAM",
        "update 0 1",
        std::string("value 12 ") + kvtest::Escaped(computer),
        std::string("value 13 ") + kvtest::Escaped(user),
        "detach 0",
    };
    // Only presence is checked here, not the order of the lines.
    for (const std::string& e : expected)
        EXPECT_TRUE(Has(lines, e)) << e;
    EXPECT_EQ("end", lines.back());
    // Values change only on update: each is reported once.
    EXPECT_EQ(
        6, std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("value ", 0) == 0; }));
}

TEST(HostProcess, ValuesStayEmptyWithoutUpdate) {
    const std::vector<std::string> lines = RunHost("");
    for (int id = 10; id <= 15; ++id)
        EXPECT_TRUE(Has(lines, "value " + std::to_string(id) + " ")) << id;
    // A missing line above does not end the test, so lines may be empty here, and back() on an
    // empty vector is undefined.
    EXPECT_EQ("end", lines.empty() ? "" : lines.back());
}

// The host as Windows 10 runs it: a program without a compatibility manifest
// that GetVersionExA answers 6.2.9200. Wine takes the version of one program
// from its AppDefaults key, read when the program starts.
class AsWindows10 {
public:
    AsWindows10() {
        EXPECT_EQ(ERROR_SUCCESS,
                  RegCreateKeyExA(HKEY_CURRENT_USER, KEY, 0, nullptr, 0, KEY_SET_VALUE, nullptr, key_.put(), nullptr));
        // sizeof counts the terminating NUL, which REG_SZ data must include: 6 bytes.
        EXPECT_EQ(ERROR_SUCCESS, RegSetValueExA(key_.get(), "Version", 0, REG_SZ,
                                                reinterpret_cast<const BYTE*>("win10"), sizeof "win10"));
    }
    // Removes the whole key, not just Version, so hosts started later no longer see the setting.
    ~AsWindows10() {
        key_.reset();
        RegDeleteKeyA(HKEY_CURRENT_USER, KEY);
    }

private:
    static constexpr const char* KEY = "Software\\Wine\\AppDefaults\\kvhost.exe";
    kv::UniqueRegKey key_;
};

TEST(HostProcess, SystemVersionIsTheOneWindowsReportsNotTheShimsOne) {
    // Must exist before RunHost starts the host, and outlive it.
    AsWindows10 win10;
    const std::vector<std::string> lines = RunHost("--update 0");
    const auto version =
        std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("value 11 ", 0) == 0; });
    // Stops the test here, since the end iterator must not be dereferenced below.
    ASSERT_NE(lines.end(), version);
    EXPECT_EQ(0u, version->find("value 11 10.00.")) << *version << " (the shim answers 6.02.9200)";
}

}  // namespace
