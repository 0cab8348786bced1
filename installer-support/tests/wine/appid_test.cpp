// EntryPoint12 writing the AppID record below HKEY_LOCAL_MACHINE, read back
// through the registry in this process's view.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/handle.h"
#include "installer-support/tests/wine/installer_standin.h"
#include "testkit/testutil.h"

namespace {

using kvtest::VariableAccess;

const std::string APPID = "SOFTWARE\\Classes\\AppID";
// Has letters that are not hexadecimal digits, so it cannot be the GUID of a real application; the
// code under test uses it only as part of a key name.
const std::string GUID = "5B1F0E3A-7C2D-4E9B-A1F0-KVTEST000001";

// Builds the path here and not with AppIdKeyPath(), so an error there would not be repeated in the
// expectation.
std::string KeyPath(const std::string& guid) { return APPID + "\\{" + guid + "}"; }

// Exists turns true only after the data was read in full. Bytes holds the raw data, including the
// NUL of a string value.
struct Value {
    bool Exists = false;
    DWORD Type = 0;
    std::string Bytes;
};

// Asks for the size first, then reads into a buffer of that size. After a failure Type or Bytes
// may already be filled, so callers rely on Exists.
Value Read(const std::string& path, const char* name) {
    Value v;
    kv::UniqueRegKey key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS) return v;
    DWORD size = 0;
    if (RegQueryValueExA(key.get(), name, nullptr, &v.Type, nullptr, &size) != ERROR_SUCCESS) return v;
    v.Bytes.resize(size);
    // For an empty value &v.Bytes[0] is the address of the string's own terminator, which is
    // valid, and size 0 lets nothing be written there.
    if (RegQueryValueExA(key.get(), name, nullptr, &v.Type, reinterpret_cast<BYTE*>(&v.Bytes[0]), &size) !=
        ERROR_SUCCESS)
        return v;
    v.Bytes.resize(size);
    v.Exists = true;
    return v;
}

// A key that cannot be opened for any reason counts as absent.
bool KeyExists(const std::string& path) {
    kv::UniqueRegKey key;
    return RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, key.put()) == ERROR_SUCCESS;
}

enum class Names { Values, Keys };

// The names of the values or the keys below path, sorted.
std::vector<std::string> NamesBelow(const std::string& path, Names what) {
    std::vector<std::string> names;
    kv::UniqueRegKey key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS) return names;
    for (DWORD i = 0;; ++i) {
        char name[1024];
        // Goes in as the buffer size and comes back as the name's length without the NUL, so it
        // must be set again for each index.
        DWORD n = sizeof name;
        const LONG r = what == Names::Values
                           ? RegEnumValueA(key.get(), i, name, &n, nullptr, nullptr, nullptr, nullptr)
                           : RegEnumKeyExA(key.get(), i, name, &n, nullptr, nullptr, nullptr, nullptr);
        // The end of the list arrives as an error code too; any failure stops the loop and keeps
        // the names found so far.
        if (r != ERROR_SUCCESS) break;
        names.emplace_back(name, n);
    }
    // The registry promises no order, and sorting lets the tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}
std::vector<std::string> ValueNames(const std::string& path) { return NamesBelow(path, Names::Values); }
// The keys below AppID, to show that a refused record left nothing behind.
std::vector<std::string> AppIdKeys() { return NamesBelow(APPID, Names::Keys); }

// A failed ASSERT leaves only this helper, not the test that called it; the test goes on with the
// failure recorded.
void SetValue(const std::string& path, const char* name, DWORD type, const std::string& bytes) {
    kv::UniqueRegKey key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                             key.put(), nullptr));
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key.get(), name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                                            static_cast<DWORD>(bytes.size())));
}

// Registry strings are stored with their NUL, so "Y" is expected as 2 bytes.
std::string Sz(const std::string& text) { return text + '\0'; }

// Gives each test a loaded DLL, no record under GUID and all three variables defined. A test
// changes the variables it is about, calls Run() and reads the registry back.
class AppIdRecord : public ::testing::Test {
protected:
    void SetUp() override {
        // Clears what an interrupted run may have left. The result is ignored because the key is
        // normally absent.
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, KeyPath(GUID).c_str());
        ASSERT_TRUE(installer_.Load(kvtest::DistPath("kvInstall.dll"))) << installer_.Error();
        installer_.Define("<APPCLASSGUID>", GUID);
        installer_.Define("<APPNAME>", "Y");
        installer_.Define("<COMPANYNAME>", "X");
    }
    void TearDown() override { RegDeleteTreeA(HKEY_LOCAL_MACHINE, KeyPath(GUID).c_str()); }

    // AdvancedEntry, then EntryPoint12, with a fresh log.
    void Run() {
        // Without this the log of an earlier run would stay in front, and comparisons with the
        // expected accesses would fail on the second Run().
        installer_.Log.clear();
        EXPECT_EQ(1u, installer_.AdvancedEntry());
        EXPECT_EQ(1u, installer_.EntryPoint12());
    }

    // The accesses of one complete run, in order: the GUID first, since without a key the texts
    // are not asked for. The last number is 1 for a variable that is defined and 0 for one that is
    // not.
    const std::vector<VariableAccess> READ_ALL = {
        {false, "<APPCLASSGUID>", 1}, {false, "<APPNAME>", 1}, {false, "<COMPANYNAME>", 1}};

    kvtest::InstallerStandIn installer_;
};

TEST_F(AppIdRecord, WritesSetNameCompanyAndKey) {
    Run();
    EXPECT_EQ(READ_ALL, installer_.Log) << kvtest::ToString(installer_.Log);
    const std::string path = KeyPath(GUID);
    const Value set = Read(path, "Set");
    ASSERT_TRUE(set.Exists);
    EXPECT_EQ(static_cast<DWORD>(REG_BINARY), set.Type);
    // Must stop the test when it fails, because bytes 7 and 8 are indexed below.
    ASSERT_EQ(16u, set.Bytes.size());
    // A random UUID in its record's byte order: Data3 (bytes 6 and 7, little-
    // endian) holds version 4, byte 8 the variant.
    EXPECT_EQ(0x40, set.Bytes[7] & 0xF0);
    // The variant is the top two bits, binary 10, so the byte lies between 0x80 and 0xBF. The mask
    // also removes the sign extension of a signed char: 0x9A & 0xC0 is 0x80.
    EXPECT_EQ(0x80, set.Bytes[8] & 0xC0);
    const struct {
        const char* name;
        std::string bytes;
    } texts[] = {{"Name", Sz("Y")}, {"Company", Sz("X")}, {"Key", Sz("X\\Y\\")}};
    for (const auto& t : texts) {
        const Value v = Read(path, t.name);
        EXPECT_TRUE(v.Exists) << t.name;
        EXPECT_EQ(static_cast<DWORD>(REG_SZ), v.Type) << t.name;
        EXPECT_EQ(t.bytes, v.Bytes) << t.name;
    }
    // Together with the four reads above, this shows that nothing else was written.
    EXPECT_EQ(4u, ValueNames(path).size());
}

TEST_F(AppIdRecord, SecondRunKeepsSetAndRewritesTheTexts) {
    Run();
    const Value set = Read(KeyPath(GUID), "Set");
    ASSERT_TRUE(set.Exists);
    installer_.Define("<APPNAME>", "Second name");
    installer_.Define("<COMPANYNAME>", "Second company");
    Run();
    EXPECT_EQ(READ_ALL, installer_.Log) << kvtest::ToString(installer_.Log);
    // A UUID made anew would differ, so equal bytes show that the first one was kept.
    EXPECT_EQ(set.Bytes, Read(KeyPath(GUID), "Set").Bytes);
    // The first run stored "Y" and "X", so these checks show that existing texts are overwritten,
    // unlike "Set".
    EXPECT_EQ(Sz("Second name"), Read(KeyPath(GUID), "Name").Bytes);
    EXPECT_EQ(Sz("Second company"), Read(KeyPath(GUID), "Company").Bytes);
    EXPECT_EQ(Sz("Second company\\Second name\\"), Read(KeyPath(GUID), "Key").Bytes);
}

// A "Set" that reads into 16 bytes stays, whatever its type; a longer one is
// replaced by a new UUID.
TEST_F(AppIdRecord, SetIsKeptWhenItReadsIntoSixteenBytes) {
    // The read buffer is 16 bytes, so the rows lie around that size: 17 bytes fail to read and are
    // replaced, 16 fit. Shorter data and even an empty value read successfully and stay. The
    // longer string is 19 characters and its NUL, 20 bytes.
    const struct {
        DWORD type;
        std::string bytes;
        bool kept;
    } cases[] = {
        {REG_BINARY, std::string(20, '\x11'), false},
        {REG_BINARY, std::string(17, '\x22'), false},
        {REG_BINARY, std::string(16, '\x33'), true},
        {REG_BINARY, std::string(3, '\x44'), true},
        {REG_BINARY, "", true},
        {REG_SZ, Sz("0123456789abcde"), true},  // 16 bytes with the NUL
        {REG_SZ, Sz("0123456789abcdefghi"), false},
        {REG_DWORD, std::string("\x01\x02\x03\x04", 4), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << ", " << c.bytes.size() << " bytes");
        // Each row starts without a key, so the "Set" found by the run is the one placed by the
        // next line.
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, KeyPath(GUID).c_str());
        SetValue(KeyPath(GUID), "Set", c.type, c.bytes);
        Run();
        const Value set = Read(KeyPath(GUID), "Set");
        ASSERT_TRUE(set.Exists);
        if (c.kept) {
            EXPECT_EQ(c.type, set.Type);
            EXPECT_EQ(c.bytes, set.Bytes);
        } else {
            EXPECT_EQ(static_cast<DWORD>(REG_BINARY), set.Type);
            ASSERT_EQ(16u, set.Bytes.size());
            // The old data is cut to 16 bytes for this comparison, so a record that was merely
            // truncated would fail.
            EXPECT_NE(c.bytes.substr(0, 16), set.Bytes);
        }
        // The texts are written whether "Set" was kept or replaced.
        EXPECT_EQ(Sz("X\\Y\\"), Read(KeyPath(GUID), "Key").Bytes);
    }
}

// A text the installer does not have (null) leaves its value out, and "Key"
// with it; "Set" is made all the same.
TEST_F(AppIdRecord, MissingTextsLeaveTheirValuesOut) {
    const struct {
        const char* name;
        const char* company;
        std::vector<std::string> values;  // sorted
    } cases[] = {
        {nullptr, "X", {"Company", "Set"}},
        {"Y", nullptr, {"Name", "Set"}},
        {nullptr, nullptr, {"Set"}},
        {"", "", {"Company", "Key", "Name", "Set"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.name ? c.name : "(null)") << " / " << (c.company ? c.company : "(null)"));
        // A run does not delete values, so those of the previous row would otherwise still be
        // listed.
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, KeyPath(GUID).c_str());
        // Definitions last from row to row, and SetUp() made some as well, so a missing text has
        // to be undefined explicitly.
        if (c.name)
            installer_.Define("<APPNAME>", c.name);
        else
            installer_.Undefine("<APPNAME>");
        if (c.company)
            installer_.Define("<COMPANYNAME>", c.company);
        else
            installer_.Undefine("<COMPANYNAME>");
        Run();
        // Both texts are asked for even when the first is null: a missing name does not stop the
        // request for the company.
        const std::vector<VariableAccess> log = {{false, "<APPCLASSGUID>", 1},
                                                 {false, "<APPNAME>", c.name ? 1 : 0},
                                                 {false, "<COMPANYNAME>", c.company ? 1 : 0}};
        EXPECT_EQ(log, installer_.Log) << kvtest::ToString(installer_.Log);
        // Compares the full list, so a value that should have been left out fails the test as well
        // as one that is missing.
        EXPECT_EQ(c.values, ValueNames(KeyPath(GUID)));
        if (c.name) {
            EXPECT_EQ(Sz(c.name), Read(KeyPath(GUID), "Name").Bytes);
        }
        if (c.company) {
            EXPECT_EQ(Sz(c.company), Read(KeyPath(GUID), "Company").Bytes);
        }
    }
}

// Texts longer than any fixed buffer: "Key" is written whole.
TEST_F(AppIdRecord, LongTextsAreWrittenWhole) {
    const std::string company(600, 'c'), name(700, 'n');
    installer_.Define("<APPNAME>", name);
    installer_.Define("<COMPANYNAME>", company);
    Run();
    // 600 + 1 + 700 + 1 characters make 1302, or 1303 bytes with the NUL.
    EXPECT_EQ(Sz(company + "\\" + name + "\\"), Read(KeyPath(GUID), "Key").Bytes);
    EXPECT_EQ(Sz(name), Read(KeyPath(GUID), "Name").Bytes);
}

// No GUID, a GUID with a backslash (it would name a key elsewhere below
// AppID) and one the registry refuses as a key name: nothing is written.
TEST_F(AppIdRecord, GuidThatNamesNoKeyOfItsOwnWritesNothing) {
    // The rows stop at different steps: a null variable, a path refused by AppIdKeyPath(), and
    // RegCreateKeyExA failing because a key name may have at most 255 characters. In each the log
    // ends with the GUID, since the texts are asked for only once the key is open.
    const struct {
        const char* what;
        bool defined;
        std::string guid;
        std::vector<VariableAccess> log;
    } cases[] = {
        {"no GUID", false, "", {{false, "<APPCLASSGUID>", 0}}},
        {"backslash", true, "KVTEST\\inner", {{false, "<APPCLASSGUID>", 1}}},
        {"leading backslash", true, "\\KVTEST", {{false, "<APPCLASSGUID>", 1}}},
        {"too long for a key name", true, std::string(300, 'k'), {{false, "<APPCLASSGUID>", 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Taken before the run, so that keys of other applications below AppID do not disturb the
        // comparison.
        const std::vector<std::string> before = AppIdKeys();
        if (c.defined)
            installer_.Define("<APPCLASSGUID>", c.guid);
        else
            installer_.Undefine("<APPCLASSGUID>");
        Run();
        EXPECT_EQ(c.log, installer_.Log) << kvtest::ToString(installer_.Log);
        EXPECT_EQ(before, AppIdKeys());
        // Had "KVTEST\inner" been accepted, the path would have made a key "{KVTEST" with "inner}"
        // below it.
        EXPECT_FALSE(KeyExists(APPID + "\\{KVTEST"));
        EXPECT_FALSE(KeyExists(APPID + "\\{" + c.guid + "}"));
    }
}

// Before any AdvancedEntry, and after AdvancedEntry(null): nothing is read
// or written.
TEST_F(AppIdRecord, WithoutTableNothingIsTouched) {
    // Called directly because Run() would hand over the table first.
    EXPECT_EQ(1u, installer_.EntryPoint12());
    EXPECT_EQ(1u, installer_.AdvancedEntry());
    // Null replaces the table given just before, so the next EntryPoint12 must not go on using the
    // old one.
    EXPECT_EQ(1u, installer_.AdvancedEntry(nullptr));
    EXPECT_EQ(1u, installer_.EntryPoint12());
    // The log was not cleared in this test, so it covers all four calls.
    EXPECT_TRUE(installer_.Log.empty()) << kvtest::ToString(installer_.Log);
    EXPECT_FALSE(KeyExists(KeyPath(GUID)));
}

}  // namespace
