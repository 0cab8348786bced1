// kvShellExt.dll as a COM server: the contract every server of the project
// keeps, its registration rows written by Wine's 64-bit regsvr32 and read back
// in the 64-bit view, their removal, and the library's resources.
#include <gtest/gtest.h>

#include <windows.h>
#include <objidl.h>

#include <string>
#include <vector>

#include "common/handle.h"
#include "page-thumbnail/resource.h"
#include "page-thumbnail/thumb_clsid.h"
#include "testkit/com/server_contract.h"
#include "testkit/testutil.h"

namespace {

using kvtest::ComServerContract;
using kvthumb::CLSID_LCDPageThumbHandler;

// The id is spelled out as text and not derived from CLSID_LCDPageThumbHandler, so a change to the
// binary id has to be repeated in these strings.
const wchar_t CLSID_KEY[] = L"CLSID\\{31DE1022-EEB7-44CC-B9BF-5CB7770764C2}";
const wchar_t SERVER_KEY[] = L"CLSID\\{31DE1022-EEB7-44CC-B9BF-5CB7770764C2}\\InProcServer32";
const wchar_t APPROVED_KEY[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved";
const wchar_t CLSID_TEXT[] = L"{31DE1022-EEB7-44CC-B9BF-5CB7770764C2}";
// A made-up approval that the test plants beside the server's own, to show that removal deletes
// one value and not the key that extensions share.
const wchar_t OTHER_APPROVAL[] = L"{00000000-1111-2222-3333-444444444444}";

// Feeds the shared contract tests one case. The Approved key is not in the list because it
// outlives the server, while the four keys named here come and go with registration.
INSTANTIATE_TEST_SUITE_P(Server, ComServerContract,
                         ::testing::Values(kvtest::ComServerCase{
                             "kvShellExt",
                             kvtest::DistPath("kvShellExt.dll"),
                             CLSID_LCDPageThumbHandler,
                             __uuidof(IPersistFile),
                             KEY_WOW64_64KEY,
                             {{HKEY_CLASSES_ROOT, CLSID_KEY},
                              {HKEY_CLASSES_ROOT, L".lcd"},
                              {HKEY_CLASSES_ROOT, L".lcd\\ShellEx\\{E357FCCD-A995-4576-B01F-234630154E96}"},
                              {HKEY_CLASSES_ROOT, L".lcd\\ShellEx\\{BB2E617C-0920-11D1-9A0B-00C04FC2D6C1}"}}}),
                         kvtest::ComServerCaseName);

// Type, Bytes and Text count only when Found is true: after a failed query Bytes can still hold
// the buffer's size.
struct Value {
    bool Found = false;
    DWORD Type = 0;
    DWORD Bytes = 0;
    std::wstring Text;  // with the stored NUL
};

Value ReadValue(HKEY root, const wchar_t* key, const wchar_t* name) {
    Value v;
    kv::UniqueRegKey opened;
    if (RegOpenKeyExW(root, key, 0, KEY_READ | KEY_WOW64_64KEY, opened.put()) != ERROR_SUCCESS) return v;
    // One fixed buffer of 131088 bytes saves asking for the size first. A value that does not fit
    // makes the query fail and so reads as not found.
    std::vector<BYTE> data(65536 * 2 + 16);
    v.Bytes = static_cast<DWORD>(data.size());
    if (RegQueryValueExW(opened.get(), name, nullptr, &v.Type, data.data(), &v.Bytes) != ERROR_SUCCESS) return v;
    v.Found = true;
    // The length comes from the byte count, so the stored NUL stays in Text: "Both" takes 10 bytes
    // and gives 5 characters. Comparisons must therefore append L'\0' to the expected text.
    v.Text.assign(reinterpret_cast<const wchar_t*>(data.data()), v.Bytes / sizeof(wchar_t));
    return v;
}

// Any failure to open counts as absence, not just a missing key.
bool KeyExists(HKEY root, const wchar_t* key) {
    kv::UniqueRegKey opened;
    return RegOpenKeyExW(root, key, 0, KEY_READ | KEY_WOW64_64KEY, opened.put()) == ERROR_SUCCESS;
}

// The assertions leave only this helper when they fail; the calling test is marked as failed but
// runs on.
void SetText(HKEY root, const wchar_t* key, const wchar_t* name, const wchar_t* text) {
    kv::UniqueRegKey opened;
    // Opens the key if it exists and otherwise creates it along with missing parents, so callers
    // can name a subkey that registration never makes.
    ASSERT_EQ(
        RegCreateKeyExW(root, key, 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, opened.put(), nullptr),
        ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(opened.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                             static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
}

// Runs Wine's 64-bit regsvr32 from this prefix's system folder.
DWORD RunRegsvr32(const std::string& arguments) {
    char system[MAX_PATH] = {};
    GetSystemDirectoryA(system, MAX_PATH);
    kvtest::ChildProcess regsvr32;
    // The path is quoted in case it holds spaces. The two made-up codes tell a process that did
    // not start (0xFFFFFFFF) from one that did not finish within 60 seconds (0xFFFFFFFE); both
    // fail a comparison with 0.
    if (!regsvr32.Start("\"" + std::string(system) + "\\regsvr32.exe\" " + arguments)) return 0xFFFFFFFF;
    DWORD code = 0xFFFFFFFF;
    if (!regsvr32.Wait(60000, &code)) return 0xFFFFFFFE;
    return code;
}

// The path of a library as the system reports it once loaded.
std::wstring LoadedPath(HMODULE module) {
    // The buffer is far above MAX_PATH so that long paths are not cut. The call returns the length
    // without the NUL, or 0 on failure, which leaves an empty string.
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(module, &path[0], static_cast<DWORD>(path.size())));
    return path;
}

// Key and Name are borrowed pointers and must outlive the row, which literals and the constants
// above do. Data owns its text because some of it is built from the module path.
struct Row {
    HKEY Root;
    const wchar_t* Key;
    const wchar_t* Name;  // null: the default value
    std::wstring Data;
};

// For a module C:\a.dll the server row is "C:\a.dll" with its quotes, and the icon row is the same
// quoted text followed by ,0 outside the quotes.
std::vector<Row> ExpectedRows(const std::wstring& module) {
    const std::wstring quoted = L"\"" + module + L"\"";
    return {
        {HKEY_CLASSES_ROOT, CLSID_KEY, nullptr, L"Verdalis ThumbnailProvider"},
        {HKEY_CLASSES_ROOT, SERVER_KEY, nullptr, quoted},
        {HKEY_CLASSES_ROOT, SERVER_KEY, L"ThreadingModel", L"Both"},
        {HKEY_CLASSES_ROOT, L".lcd", nullptr, L"Verdalis.LCDPage"},
        {HKEY_CLASSES_ROOT, L".lcd\\DefaultIcon", nullptr, quoted + L",0"},
        {HKEY_CLASSES_ROOT, L".lcd\\ShellEx\\{E357FCCD-A995-4576-B01F-234630154E96}", nullptr, CLSID_TEXT},
        {HKEY_CLASSES_ROOT, L".lcd\\ShellEx\\{BB2E617C-0920-11D1-9A0B-00C04FC2D6C1}", nullptr, CLSID_TEXT},
        {HKEY_LOCAL_MACHINE, APPROVED_KEY, CLSID_TEXT, L"Verdalis ThumbnailProvider"},
    };
}

// A missing row ends the check at once, since there is nothing to compare; wrong contents are
// reported and the remaining rows are still checked.
void ExpectRows(const std::wstring& module) {
    for (const Row& row : ExpectedRows(module)) {
        const Value v = ReadValue(row.Root, row.Key, row.Name);
        const std::string where(row.Key, row.Key + wcslen(row.Key));
        ASSERT_TRUE(v.Found) << where;
        EXPECT_EQ(v.Type, static_cast<DWORD>(REG_SZ)) << where;
        // Checked apart from the text because ReadValue rounds down to whole characters: an odd
        // extra byte would show up only here.
        EXPECT_EQ(v.Bytes, (row.Data.size() + 1) * sizeof(wchar_t)) << where << ": the text with its NUL";
        EXPECT_EQ(v.Text, row.Data + L'\0') << where;
    }
}

// Each test starts and ends unregistered. The rows live in the registry of the whole prefix, so
// these tests must not run at the same time as others that register the library.
class Registration : public ::testing::Test {
protected:
    // The silent switch matters, as a message box would hold regsvr32 until the wait runs out.
    // This call must succeed even when nothing is registered, or no test body runs.
    void SetUp() override { ASSERT_EQ(RunRegsvr32("/u /s \"" + dll_ + "\""), 0u); }
    void TearDown() override { RunRegsvr32("/u /s \"" + dll_ + "\""); }
    const std::string dll_ = kvtest::DistPath("kvShellExt.dll");
};

TEST_F(Registration, Regsvr32WritesTheRowsInThe64BitViewAndRemovesThem) {
    ASSERT_EQ(RunRegsvr32("/s \"" + dll_ + "\""), 0u);
    // The library is loaded only to learn the path as the system spells it, which is the spelling
    // the rows are compared with.
    kv::UniqueModule module(LoadLibraryA(dll_.c_str()));
    const std::wstring path = LoadedPath(module.get());
    ASSERT_FALSE(path.empty());
    ExpectRows(path);

    // Registering again gives the same rows and leaves other values alone.
    SetText(HKEY_CLASSES_ROOT, CLSID_KEY, L"Other", L"kept");
    // A subkey that registration does not write. Its presence makes the later check on .lcd prove
    // that removal takes the whole tree, since a plain key deletion fails while subkeys exist.
    SetText(HKEY_CLASSES_ROOT, L".lcd\\ShellNew", L"NullFile", L"");
    SetText(HKEY_LOCAL_MACHINE, APPROVED_KEY, OTHER_APPROVAL, L"someone else");
    ASSERT_EQ(RunRegsvr32("/s \"" + dll_ + "\""), 0u);
    ExpectRows(path);
    EXPECT_EQ(ReadValue(HKEY_CLASSES_ROOT, CLSID_KEY, L"Other").Text, std::wstring(L"kept") + L'\0');

    // Removal: the class key, the whole .lcd key, the approval value alone.
    ASSERT_EQ(RunRegsvr32("/u /s \"" + dll_ + "\""), 0u);
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, CLSID_KEY));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L".lcd"));
    EXPECT_FALSE(ReadValue(HKEY_LOCAL_MACHINE, APPROVED_KEY, CLSID_TEXT).Found);
    EXPECT_TRUE(ReadValue(HKEY_LOCAL_MACHINE, APPROVED_KEY, OTHER_APPROVAL).Found);
    kv::UniqueRegKey approved;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, APPROVED_KEY, 0, KEY_SET_VALUE | KEY_WOW64_64KEY, approved.put()),
              ERROR_SUCCESS);
    // Removal leaves the planted approval in place, so the test deletes it itself; otherwise it
    // would stay in the prefix for later runs.
    RegDeleteValueW(approved.get(), OTHER_APPROVAL);
    EXPECT_EQ(RunRegsvr32("/u /s \"" + dll_ + "\""), 0u) << "removal of what is not there";
}

// A library deep below a long folder registers with its whole path.
TEST_F(Registration, LongModulePathIsWrittenWhole) {
    wchar_t temp[MAX_PATH] = {};
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    // The prefix lifts the MAX_PATH limit for the file calls below. GetTempPathW ends its result
    // with a backslash, so the folder name follows directly.
    const std::wstring top = std::wstring(L"\\\\?\\") + temp + L"kvShellExtLongPath";
    std::vector<std::wstring> made = {top};
    // The result is not checked because the folder may remain from an earlier run; a real failure
    // surfaces in CopyFileW.
    CreateDirectoryW(top.c_str(), nullptr);
    std::wstring dir = top;
    // Each round adds 29 characters, so a top folder of 40 characters needs nine rounds and ends
    // at 301. The final length is past MAX_PATH while each folder name stays short.
    while (dir.size() < 300) {
        dir += L"\\folder-of-a-long-module-path";
        CreateDirectoryW(dir.c_str(), nullptr);
        made.push_back(dir);
    }
    const std::wstring copy = dir + L"\\kvShellExt.dll";
    const std::wstring source(dll_.begin(), dll_.end());
    ASSERT_TRUE(CopyFileW(source.c_str(), copy.c_str(), FALSE)) << GetLastError();
    {
        // The inner block unloads the copy before the deletion below, because a loaded library's
        // file cannot be deleted.
        kv::UniqueModule module(LoadLibraryW(copy.c_str()));
        ASSERT_TRUE(module) << GetLastError();
        const std::wstring path = LoadedPath(module.get());
        // Without a reported path above MAX_PATH the checks that follow would prove nothing about
        // long paths.
        ASSERT_GT(path.size(), static_cast<size_t>(MAX_PATH));
        auto registerServer = kvtest::ExportOf<HRESULT(WINAPI*)()>(module.get(), "DllRegisterServer");
        auto unregisterServer = kvtest::ExportOf<HRESULT(WINAPI*)()>(module.get(), "DllUnregisterServer");
        ASSERT_EQ(registerServer(), S_OK);
        const Value server = ReadValue(HKEY_CLASSES_ROOT, SERVER_KEY, nullptr);
        // Two quotes and the NUL are three characters of two bytes: a path of 310 characters gives
        // 626 bytes.
        EXPECT_EQ(server.Bytes, 2 * path.size() + 6) << "n + 2 characters and the NUL";
        EXPECT_EQ(server.Text, L"\"" + path + L"\"" + L'\0');
        EXPECT_EQ(ReadValue(HKEY_CLASSES_ROOT, L".lcd\\DefaultIcon", nullptr).Text, L"\"" + path + L"\",0" + L'\0');
        EXPECT_EQ(unregisterServer(), S_OK);
    }
    DeleteFileW(copy.c_str());
    // RemoveDirectoryW takes only empty folders, so the deepest goes first.
    for (auto it = made.rbegin(); it != made.rend(); ++it)
        RemoveDirectoryW(it->c_str());
}

TEST(Library, ExportsByNameAndOrdinal) {
    kv::UniqueModule module(LoadLibraryA(kvtest::DistPath("kvShellExt.dll").c_str()));
    ASSERT_TRUE(module);
    // The order is part of the check: the name at index 0 must have ordinal 1, and so on up to 4.
    const char* names[] = {"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer", "DllUnregisterServer"};
    for (int ordinal = 1; ordinal <= 4; ++ordinal) {
        FARPROC byName = GetProcAddress(module.get(), names[ordinal - 1]);
        ASSERT_NE(byName, nullptr) << names[ordinal - 1];
        EXPECT_EQ(GetProcAddress(module.get(), MAKEINTRESOURCEA(ordinal)), byName) << names[ordinal - 1];
    }
}

TEST(Library, IconGroupOfSixImages) {
    // Mapped as data, the library runs no code and serves only its resources.
    kv::UniqueModule module(
        LoadLibraryExA(kvtest::DistPath("kvShellExt.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    ASSERT_TRUE(module);
    HRSRC found = FindResourceExA(module.get(), MAKEINTRESOURCEA(14) /* RT_GROUP_ICON */,
                                  MAKEINTRESOURCEA(IDI_PAGE_FILE), MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    ASSERT_NE(found, nullptr);
#pragma pack(push, 2)
    // Two-byte packing matches the stored layout: an entry takes 14 bytes and the first starts at
    // offset 6, so Group is 90 bytes. Default alignment would pad both and shift the fields.
    struct Entry {
        BYTE Width, Height, Colours, Reserved;
        WORD Planes, BitCount;
        DWORD Bytes;
        WORD Id;
    };
    struct Group {
        WORD Reserved, Type, Count;
        Entry Entries[6];
    };
#pragma pack(pop)
    ASSERT_GE(SizeofResource(module.get(), found), sizeof(Group));
    const auto* group = static_cast<const Group*>(LockResource(LoadResource(module.get(), found)));
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->Count, 6);
    // Side length and bit depth of each square image, in stored order; reordering the icon file
    // breaks this test.
    const int images[6][2] = {{32, 8}, {96, 32}, {48, 32}, {32, 32}, {24, 32}, {16, 32}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(group->Entries[i].Width, images[i][0]) << i;
        EXPECT_EQ(group->Entries[i].Height, images[i][0]) << i;
        EXPECT_EQ(group->Entries[i].BitCount, images[i][1]) << i;
    }
}

TEST(Library, VersionBlock) {
    const std::string dll = kvtest::DistPath("kvShellExt.dll");
    {
        // The resource itself is filed under German, while its string table below is keyed
        // 040904E4, US English with code page 1252. The two are set independently.
        kv::UniqueModule module(LoadLibraryExA(dll.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
        ASSERT_TRUE(module);
        EXPECT_NE(FindResourceExA(module.get(), MAKEINTRESOURCEA(16) /* RT_VERSION */, MAKEINTRESOURCEA(1),
                                  MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN)),
                  nullptr);
    }
    DWORD ignored = 0;
    std::vector<BYTE> block(GetFileVersionInfoSizeA(dll.c_str(), &ignored));
    ASSERT_FALSE(block.empty());
    ASSERT_TRUE(GetFileVersionInfoA(dll.c_str(), 0, static_cast<DWORD>(block.size()), block.data()));
    // Points into block after the query, so block must outlive it and nothing is freed.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT size = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &size));
    // Each DWORD packs two parts, high word first: 0x00010000 and 0x00000006 read as 1.0.0.6. The
    // FileVersion text is stored separately and must be changed along with it.
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00000006u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0x00000000u);
    const char* const texts[][2] = {{"FileDescription", "Verdalis Shell Extension"},
                                    {"InternalName", "kvShellExt"},
                                    {"CompanyName", "Tebrun-soft"},
                                    {"FileVersion", "1.0.0.6"},
                                    {"ProductVersion", "1.0.0.0"}};
    for (const auto& t : texts) {
        char* value = nullptr;
        ASSERT_TRUE(VerQueryValueA(block.data(), (std::string("\\StringFileInfo\\040904E4\\") + t[0]).c_str(),
                                   reinterpret_cast<void**>(&value), &size))
            << t[0];
        EXPECT_STREQ(value, t[1]);
    }
}

}  // namespace
