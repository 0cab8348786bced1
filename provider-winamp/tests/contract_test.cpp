// kvWinamp's side of the provider contract and the resources the host
// reads, checked on the built library.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "protocol/provider.h"
#include "provider-winamp/pictures.h"
#include "provider-winamp/resource.h"
#include "provider-winamp/tests/winamp_items.h"
#include "provider-winamp/tests/wine_support.h"

namespace {

// The sublanguage sits above bit 10 and the primary language below it: neutral 0 with sublanguage
// 1 gives 0x0400, German 7 with 1 gives 0x0407.
constexpr WORD LANG_EN = MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT);  // 0x0400
constexpr WORD LANG_DE = MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN);    // 0x0407

// What the register callback last received. It is shared by all registrations in the process, and
// calls only counts up. The info is kept as raw bytes so that its layout can be compared as well
// as its fields.
struct Registered {
    int calls = 0;
    int32_t cookie = -1;
    uint8_t bytes[sizeof(kv::ProviderInfo)] = {};
} g_registered;

int32_t __stdcall OnRegister(int32_t cookie, kv::ProviderInfo* info) {
    ++g_registered.calls;
    g_registered.cookie = cookie;
    std::memcpy(g_registered.bytes, info, sizeof g_registered.bytes);
    // An arbitrary nonzero answer: the tests expect PPC_REGISTER to return 0, so the callback's
    // result must not be passed through.
    return 99;
}

// Appends each language to the vector whose address travels in p; TRUE keeps the enumeration
// going.
BOOL CALLBACK AddLanguage(HMODULE, LPCSTR, LPCSTR, WORD lang, LONG_PTR p) {
    reinterpret_cast<std::vector<WORD>*>(p)->push_back(lang);
    return TRUE;
}

// Lists the languages in enumeration order. A resource that does not exist gives an empty vector,
// so a comparison with the expected list also proves that the resource is there.
std::vector<WORD> Languages(HMODULE m, LPCSTR type, LPCSTR name) {
    std::vector<WORD> langs;
    EnumResourceLanguagesA(m, type, name, AddLanguage, reinterpret_cast<LONG_PTR>(&langs));
    return langs;
}

// Finds a resource in exactly one language and returns its bytes and size, or a null pointer and
// 0. The bytes belong to the loaded module and must not be used after it is unloaded.
std::pair<const uint8_t*, DWORD> Resource(HMODULE m, LPCSTR type, LPCSTR name, WORD lang) {
    HRSRC r = FindResourceExA(m, type, name, lang);
    if (!r) return {nullptr, 0};
    return {static_cast<const uint8_t*>(LockResource(LoadResource(m, r))), SizeofResource(m, r)};
}

// A string of a string table in one language, in code page 1252.
std::string StringIn(HMODULE m, UINT id, WORD lang) {
    // String tables are stored in blocks of 16 strings, and block numbers start at 1. Id 110 is
    // entry 14 of block 7, and id 112 is entry 0 of block 8.
    auto [p, size] = Resource(m, RT_STRING, MAKEINTRESOURCEA(id / 16 + 1), lang);
    if (!p) return "<missing>";
    const WCHAR* w = reinterpret_cast<const WCHAR*>(p);
    const WCHAR* end = reinterpret_cast<const WCHAR*>(p + size);
    // An entry is a length word followed by that many characters without a NUL. An unused entry is
    // a single 0 word, so the step of 1 + length passes over it too.
    for (UINT i = 0; i < id % 16 && w < end; ++i) w += 1 + *w;
    // Both the length word and the text it announces must lie inside the block before they are
    // converted.
    if (w >= end || w + 1 + *w > end) return "<bad>";
    char out[512];
    const int n = WideCharToMultiByte(1252, 0, w + 1, *w, out, sizeof out, nullptr, nullptr);
    return std::string(out, n > 0 ? n : 0);
}

// Loads the built library through the test host for each test and keeps its module handle for
// direct resource and export lookups.
class ContractTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host_.Load(kvtest::DistPath("kvWinamp.dll")));
        m_ = host_.Module();
    }
    kvwtest::WinampProvider host_;
    HMODULE m_ = nullptr;
};

TEST_F(ContractTest, ExportByNameAndOrdinalOne) {
    FARPROC byName = GetProcAddress(m_, "ProviderPluginProc");
    ASSERT_NE(nullptr, byName);
    // A name pointer with a zero high word is taken as an ordinal, so this asks for export number
    // 1.
    EXPECT_EQ(byName, GetProcAddress(m_, MAKEINTRESOURCEA(1)));
    // Three 4-byte arguments give a __stdcall function the decorated suffix @12. The host looks
    // for the plain name, so neither decorated form may be exported in its place.
    EXPECT_EQ(nullptr, GetProcAddress(m_, "ProviderPluginProc@12"));
    EXPECT_EQ(nullptr, GetProcAddress(m_, "_ProviderPluginProc@12"));
}

TEST_F(ContractTest, RegistersItselfWithTheHostsCookie) {
    EXPECT_EQ(0, host_.Call(kv::PPC_REGISTER, 0, reinterpret_cast<void*>(OnRegister)));
    EXPECT_EQ(0, g_registered.cookie);  // before attach
    EXPECT_EQ(0, host_.Attach(0x1234567));
    EXPECT_EQ(0, host_.Call(kv::PPC_REGISTER, 0, reinterpret_cast<void*>(OnRegister)));
    // Two calls for two PPC_REGISTER commands: attaching in between must not call the callback by
    // itself.
    EXPECT_EQ(2, g_registered.calls);
    EXPECT_EQ(0x1234567, g_registered.cookie);
    kv::ProviderInfo info;
    std::memcpy(&info, g_registered.bytes, sizeof info);
    // The first three GUID fields are stored with the low byte first, so 0xA8C7FC40 becomes 40 FC
    // C7 A8; the last eight bytes keep their written order.
    const uint8_t guid[16] = {0x40, 0xFC, 0xC7, 0xA8, 0xF1, 0xEA, 0x03, 0x00,
                              0x41, 0xB6, 0xD3, 0x9B, 0x18, 0x79, 0xC0, 0xB8};
    EXPECT_EQ(0, std::memcmp(guid, g_registered.bytes, 16));
    EXPECT_EQ(15, info.ItemCount);
    EXPECT_NE(nullptr, info.Icon);
    // "#101" names the integer id 101, IDI_PROVIDER. LoadIconA returns a shared handle, so loading
    // the same icon twice gives equal handles and nothing has to be destroyed.
    EXPECT_EQ(LoadIconA(m_, "#101"), info.Icon);
    EXPECT_EQ(0, info.Reserved1);
    EXPECT_STREQ("Winamp", info.Name);
    EXPECT_EQ(0u, info.Reserved2);
    // A null callback has to be tolerated and answers 0 as well.
    EXPECT_EQ(0, host_.Call(kv::PPC_REGISTER, 0, nullptr));
    EXPECT_EQ(0, host_.Detach());
    EXPECT_EQ(0, host_.Call(kv::PPC_REGISTER, 0, reinterpret_cast<void*>(OnRegister)));
    EXPECT_EQ(0, g_registered.cookie);  // cleared by detach
}

TEST_F(ContractTest, ItemTable) {
    struct Row {
        int32_t id, type;
        const char* name;
        const char* description;
    } rows[] = {
        {10, kv::ITEM_TEXT, "Title", "Aktueller Titel"},
        {22, kv::ITEM_TEXT, "Artist", "Interpret"},
        {23, kv::ITEM_TEXT, "Album", "Album"},
        {11, kv::ITEM_SECONDS, "Time (sec.)", "Gespiele Zeit"},
        {12, kv::ITEM_SECONDS, "Length (sec.)", "L\xE4nge aktueller Titel"},
        {13, kv::ITEM_INTEGER, "kBit", "Bitrate"},
        {14, kv::ITEM_INTEGER, "kHz", "Samplerate"},
        {15, kv::ITEM_BITMAP, "State", "WinAMP Status"},
        {16, kv::ITEM_BITMAP, "Repeat", "Titel repeat"},
        {17, kv::ITEM_PERCENT, "Time (%)", "Gespiele Zeit"},
        {18, kv::ITEM_BITMAP, "Beat visualization", "Visualization"},
        {19, kv::ITEM_BITMAP, "Shuffle", "Titel shuffle"},
        {20, kv::ITEM_BITMAP, "Channels", "Audio channels"},
        {21, kv::ITEM_TEXT, "Length", "L\xE4nge aktueller Titel"},
        {24, kv::ITEM_PERCENT, "Beat level (%)", "Visualisation"},
    };
    // Rows are in table order, which is not id order: index 1 holds id 22. PPC_ITEMINFO selects by
    // index, while PPC_SUBSCRIBE selects by item id.
    for (int32_t i = 0; i < 15; ++i) {
        kv::ProviderItemInfo p;
        // The fill pattern shows which fields the library writes: Reserved must become 0, while
        // the two host fields must still hold 0xA5 afterwards.
        std::memset(&p, 0xA5, sizeof p);
        p.Selector = i;
        ASSERT_EQ(1, host_.Call(kv::PPC_ITEMINFO, 0, &p)) << i;
        EXPECT_EQ(rows[i].id, p.ItemId) << i;
        EXPECT_EQ(rows[i].type, p.ItemType) << i;
        EXPECT_EQ(0, p.Reserved) << i;
        EXPECT_STREQ(rows[i].name, p.Name) << i;
        EXPECT_STREQ(rows[i].description, p.Description) << i;
        for (uint8_t b : p.HostReserved1) EXPECT_EQ(0xA5, b);
        for (uint8_t b : p.HostReserved2) EXPECT_EQ(0xA5, b);
        kv::ProviderItemInfo s = {};
        s.Selector = rows[i].id;
        const int32_t address = host_.Call(kv::PPC_SUBSCRIBE, 0, &s);
        EXPECT_NE(0, address) << i;
        // Subscribing again hands out the same address, and unsubscribing twice succeeds both
        // times, so the answers do not depend on a subscription count.
        EXPECT_EQ(address, host_.Call(kv::PPC_SUBSCRIBE, 0, &s)) << i;
        EXPECT_EQ(1, host_.Call(kv::PPC_UNSUBSCRIBE, 0, &s)) << i;
        EXPECT_EQ(1, host_.Call(kv::PPC_UNSUBSCRIBE, 0, &s)) << i;
    }
    // 15 is the first index past the table. A refused index must leave the whole structure as it
    // was, hence the byte comparison with a copy.
    for (int32_t bad : {15, -1, 0x7FFFFFFF}) {
        kv::ProviderItemInfo p, before;
        std::memset(&p, 0x5A, sizeof p);
        p.Selector = bad;
        before = p;
        EXPECT_EQ(0, host_.Call(kv::PPC_ITEMINFO, 0, &p));
        EXPECT_EQ(0, std::memcmp(&p, &before, sizeof p));
    }
    EXPECT_EQ(0, host_.Call(kv::PPC_ITEMINFO, 0, nullptr));
    // 9 and 25 lie just outside the ids 10 to 24. The low 16 bits of 0x10018 are 24, a valid id,
    // so this one fails only if the full 32 bits are compared.
    for (int32_t bad : {0, 0x10018, 9, 25, -1}) {
        kv::ProviderItemInfo s = {};
        s.Selector = bad;
        EXPECT_EQ(0, host_.Call(kv::PPC_SUBSCRIBE, 0, &s)) << bad;
        EXPECT_EQ(0, host_.Call(kv::PPC_UNSUBSCRIBE, 0, &s)) << bad;
    }
    EXPECT_EQ(0, host_.Call(kv::PPC_SUBSCRIBE, 0, nullptr));
    EXPECT_EQ(0, host_.Call(kv::PPC_UNSUBSCRIBE, 0, nullptr));
    for (int32_t command : {0, 5, 10, 11, -1, 0x101}) EXPECT_EQ(0, host_.Call(command, 1, nullptr)) << command;
    // Update codes other than the check answer 1 without an instance too.
    for (int32_t argument : {1, 0x101, 0xFF, 5, 0x7F}) EXPECT_EQ(1, host_.Call(kv::PPC_UPDATE, argument)) << argument;
}

TEST_F(ContractTest, ModuleTypeGuidAndTexts) {
    // The type here is the literal string "RT_RCDATA", not the predefined integer type of that
    // name, so the lookup has to pass the text.
    EXPECT_EQ(std::vector<WORD>{0}, Languages(m_, "RT_RCDATA", "KV_MODUL_TYPE_GUID"));
    auto [guid, size] = Resource(m_, "RT_RCDATA", "KV_MODUL_TYPE_GUID", 0);
    ASSERT_EQ(16u, size);
    // This GUID differs from the provider's own only in its first byte, 0x28 against 0x40.
    const uint8_t expected[16] = {0x28, 0xFC, 0xC7, 0xA8, 0xF1, 0xEA, 0x03, 0x00,
                                  0x41, 0xB6, 0xD3, 0x9B, 0x18, 0x79, 0xC0, 0xB8};
    EXPECT_EQ(0, std::memcmp(expected, guid, 16));

    struct Text {
        UINT id;
        const char* en;
        const char* de;
    } texts[] = {
        {IDS_PROVIDER_NAME, "Winamp", "Winamp"},
        {IDS_PROVIDER_GROUP, "Mediaplayer", "Mediaplayer"},
        {IDS_PROVIDER_DESCRIPTION, "Plugin for Winamp", "Plugin f\xFCr Winamp"},
        {IDS_WINAMP_NOT_FOUND, "Winamp not found", "Winamp ist nicht installiert"},
        {IDS_SERVER_NOT_INSTALLED, "Winamp plugin for Verdals is not installed",
         "Das Verdalis Server-Plugin f\xFCr Winamp ist nicht installiert"},
        {IDS_WINAMP_NOT_RUNNING, "Winamp is not running", "Winamp ist nicht gestartet"},
    };
    for (const Text& t : texts) {
        // Languages are listed per block of 16 strings, so a text missing in one language may not
        // show here; the two comparisons below catch it.
        EXPECT_EQ((std::vector<WORD>{LANG_EN, LANG_DE}), Languages(m_, RT_STRING, MAKEINTRESOURCEA(t.id / 16 + 1)));
        EXPECT_EQ(t.en, StringIn(m_, t.id, LANG_EN)) << t.id;
        EXPECT_EQ(t.de, StringIn(m_, t.id, LANG_DE)) << t.id;
    }
}

TEST_F(ContractTest, PicturesAreOneBitBlackAndWhite) {
    for (int id = IDB_FIRST; id <= IDB_LAST; ++id) {
        SCOPED_TRACE("bitmap " + std::to_string(id));
        EXPECT_EQ(std::vector<WORD>{LANG_DE}, Languages(m_, RT_BITMAP, MAKEINTRESOURCEA(id)));
        auto [p, size] = Resource(m_, RT_BITMAP, MAKEINTRESOURCEA(id), LANG_DE);
        // A one-bit bitmap carries two palette entries of 4 bytes after its header, so 8 more
        // bytes must exist before they are read.
        ASSERT_GE(size, sizeof(BITMAPINFOHEADER) + 8);
        BITMAPINFOHEADER h;
        std::memcpy(&h, p, sizeof h);
        const kvw::Raster want = kvw::PictureRaster(static_cast<uint16_t>(id));
        EXPECT_EQ(want.Width, h.biWidth);
        EXPECT_EQ(want.Height, h.biHeight);
        EXPECT_EQ(1, h.biBitCount);
        // Black first, then white: pixel value 0 is dark and 1 is lit. Each entry ends with a
        // reserved 0 byte.
        const uint8_t palette[8] = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0};
        EXPECT_EQ(0, std::memcmp(palette, p + h.biSize, 8));
        HBITMAP b = LoadBitmapA(m_, MAKEINTRESOURCEA(id));
        ASSERT_NE(nullptr, b);
        BITMAP bm = {};
        GetObjectA(b, sizeof bm, &bm);
        EXPECT_EQ(1, bm.bmBitsPixel);
        // Compares the pixels GDI loads with the raster defined in code, so the resource file and
        // the picture definitions cannot drift apart unnoticed.
        EXPECT_TRUE(want == kvwtest::ReadRaster(b));
        DeleteObject(b);
    }
}

TEST_F(ContractTest, IconGroup) {
    EXPECT_EQ(std::vector<WORD>{LANG_DE}, Languages(m_, RT_GROUP_ICON, MAKEINTRESOURCEA(IDI_PROVIDER)));
    auto [dir, size] = Resource(m_, RT_GROUP_ICON, MAKEINTRESOURCEA(IDI_PROVIDER), LANG_DE);
    // The group starts with a 6-byte header, whose last word is the image count, followed by one
    // 14-byte entry per image.
    ASSERT_GE(size, 6u);
    WORD count;
    std::memcpy(&count, dir + 4, 2);
    ASSERT_EQ(4, count);
    ASSERT_GE(size, 6u + 14u * count);
    std::vector<std::pair<int, int>> images;  // size, bits per pixel
    for (WORD i = 0; i < count; ++i) {
        const uint8_t* e = dir + 6 + 14 * i;
        WORD bits;
        std::memcpy(&bits, e + 6, 2);
        // Width is a single byte, in which 0 stands for 256. The bit depth is the word at offset 6
        // of the entry.
        images.push_back({e[0] == 0 ? 256 : e[0], bits});
        EXPECT_EQ(e[0], e[1]);
    }
    // Sorted so that the test does not depend on the order of the images in the group.
    std::sort(images.begin(), images.end());
    EXPECT_EQ((std::vector<std::pair<int, int>>{{16, 8}, {16, 32}, {32, 8}, {32, 32}}), images);
}

TEST_F(ContractTest, VersionBlock) {
    char path[MAX_PATH];
    GetModuleFileNameA(m_, path, MAX_PATH);
    DWORD handle = 0;
    const DWORD vsize = GetFileVersionInfoSizeA(path, &handle);
    ASSERT_GT(vsize, 0u);
    std::vector<char> block(vsize);
    ASSERT_TRUE(GetFileVersionInfoA(path, 0, vsize, block.data()));
    // VerQueryValueA returns pointers into block, so block has to stay alive and unchanged while
    // they are used.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT len = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &len));
    EXPECT_EQ(MAKELONG(6, 1), fixed->dwFileVersionMS);
    EXPECT_EQ(MAKELONG(3, 0), fixed->dwFileVersionLS);
    EXPECT_EQ(MAKELONG(0, 1), fixed->dwProductVersionMS);
    EXPECT_EQ(0u, fixed->dwProductVersionLS);
    WORD* translation = nullptr;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &len));
    char prefix[64];
    // The string block is named by language and code page, each as four hex digits, so the path is
    // built from the translation entry instead of being fixed.
    snprintf(prefix, sizeof prefix, "\\StringFileInfo\\%04X%04X\\", translation[0], translation[1]);
    struct Value {
        const char* name;
        const char* text;
    } strings[] = {{"FileVersion", "1.6.0.3"},
                   {"ProductVersion", "1.0.0.0"},
                   {"InternalName", "Winamp"},
                   {"FileDescription", "Verdalis Plugin for Winamp"},
                   {"CompanyName", "Korvantis"}};
    for (const Value& v : strings) {
        char* text = nullptr;
        ASSERT_TRUE(VerQueryValueA(block.data(), (std::string(prefix) + v.name).c_str(),
                                   reinterpret_cast<void**>(&text), &len))
            << v.name;
        EXPECT_STREQ(v.text, text);
    }
}

}  // namespace
