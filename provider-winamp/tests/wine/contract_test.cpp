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

constexpr WORD LANG_EN = MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT);  // 0x0400
constexpr WORD LANG_DE = MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN);    // 0x0407

class ContractTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host_.Load(kvtest::DistPath("kvWinamp.dll"))) << host_.Error();
        m_ = host_.Module();
    }
    kvtest::HostStandIn& Host() { return host_.Host(); }
    std::vector<WORD> Languages(const char* type, const char* name) { return Host().ResourceLanguages(type, name); }
    std::pair<const uint8_t*, DWORD> Resource(const char* type, const char* name, WORD lang) {
        data_.clear();
        if (!Host().Resource(type, name, lang, &data_)) return {nullptr, 0};
        return {data_.data(), static_cast<DWORD>(data_.size())};
    }

    kvwtest::WinampProvider host_;
    HMODULE m_ = nullptr;
    std::vector<uint8_t> data_;
};

TEST_F(ContractTest, OneStdcallExportByNameAndOrdinalOne) {
    // Load found it by name and as ordinal 1; nothing else is exported.
    const std::vector<std::pair<std::string, WORD>> exports = {{"ProviderPluginProc", 1}};
    EXPECT_EQ(exports, Host().ExportNames());
    int32_t left = -1;
    EXPECT_EQ(0, kvtest::CallCountingStack(Host().Proc(), 0, 0, nullptr, &left));
    EXPECT_EQ(0, left);  // the callee removed its 12 bytes
}

TEST_F(ContractTest, RegistersItselfWithTheHostsCookie) {
    ASSERT_TRUE(Host().Register()) << Host().Error();
    EXPECT_EQ(0, Host().Registration().Cookie);  // before attach
    EXPECT_EQ(0, host_.Attach(0x1234567));
    ASSERT_TRUE(Host().Register()) << Host().Error();
    EXPECT_EQ(1, Host().Registration().Calls);
    EXPECT_EQ(GetCurrentThreadId(), Host().Registration().Thread);
    EXPECT_EQ(0x1234567, Host().Registration().Cookie);
    const kv::ProviderInfo& info = Host().Registration().Info;
    EXPECT_EQ("{A8C7FC40-EAF1-0003-41B6-D39B1879C0B8}", kvtest::GuidText(info.ProviderId));
    EXPECT_EQ(15, info.ItemCount);
    EXPECT_NE(nullptr, info.Icon);
    EXPECT_EQ(LoadIconA(m_, "#101"), info.Icon);
    EXPECT_EQ(0, info.Reserved1);
    EXPECT_EQ("Winamp", Host().Registration().Name);
    EXPECT_EQ(0u, info.Reserved2);
    EXPECT_EQ(0, host_.Call(kv::PPC_REGISTER, 0, nullptr));
    EXPECT_EQ(0, host_.Detach());
    ASSERT_TRUE(Host().Register()) << Host().Error();
    EXPECT_EQ(0, Host().Registration().Cookie);  // cleared by detach
    EXPECT_EQ(0, Host().Registration().StrayCalls);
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
    for (int32_t i = 0; i < 15; ++i) {
        kv::ProviderItemInfo p;
        std::memset(&p, 0xA5, sizeof p);
        p.Selector = i;
        ASSERT_EQ(1, host_.Call(kv::PPC_ITEMINFO, 0, &p)) << i;
        EXPECT_EQ(rows[i].id, p.ItemId) << i;
        EXPECT_EQ(rows[i].type, p.ItemType) << i;
        EXPECT_EQ(0, p.Reserved) << i;
        EXPECT_STREQ(rows[i].name, p.Name) << i;
        EXPECT_STREQ(rows[i].description, p.Description) << i;
        for (uint8_t b : p.HostReserved1)
            EXPECT_EQ(0xA5, b);
        for (uint8_t b : p.HostReserved2)
            EXPECT_EQ(0xA5, b);
        kv::ProviderItemInfo s = {};
        s.Selector = rows[i].id;
        const int32_t address = host_.Call(kv::PPC_SUBSCRIBE, 0, &s);
        EXPECT_NE(0, address) << i;
        EXPECT_EQ(address, host_.Call(kv::PPC_SUBSCRIBE, 0, &s)) << i;
        EXPECT_EQ(1, host_.Call(kv::PPC_UNSUBSCRIBE, 0, &s)) << i;
        EXPECT_EQ(1, host_.Call(kv::PPC_UNSUBSCRIBE, 0, &s)) << i;
    }
    for (int32_t bad : {15, -1, 0x7FFFFFFF}) {
        kv::ProviderItemInfo p, before;
        std::memset(&p, 0x5A, sizeof p);
        p.Selector = bad;
        before = p;
        EXPECT_EQ(0, host_.Call(kv::PPC_ITEMINFO, 0, &p));
        EXPECT_EQ(0, std::memcmp(&p, &before, sizeof p));
    }
    EXPECT_EQ(0, host_.Call(kv::PPC_ITEMINFO, 0, nullptr));
    for (int32_t bad : {0, 0x10018, 9, 25, -1}) {
        kv::ProviderItemInfo s = {};
        s.Selector = bad;
        EXPECT_EQ(0, host_.Call(kv::PPC_SUBSCRIBE, 0, &s)) << bad;
        EXPECT_EQ(0, host_.Call(kv::PPC_UNSUBSCRIBE, 0, &s)) << bad;
    }
    EXPECT_EQ(0, host_.Call(kv::PPC_SUBSCRIBE, 0, nullptr));
    EXPECT_EQ(0, host_.Call(kv::PPC_UNSUBSCRIBE, 0, nullptr));
    for (int32_t command : {0, 5, 10, 11, -1, 0x101})
        EXPECT_EQ(0, host_.Call(command, 1, nullptr)) << command;
    // Update codes other than the check answer 1 without an instance too.
    for (int32_t argument : {1, 0x101, 0xFF, 5, 0x7F})
        EXPECT_EQ(1, host_.Call(kv::PPC_UPDATE, argument)) << argument;
}

TEST_F(ContractTest, ModuleTypeGuidAndTexts) {
    EXPECT_EQ(std::vector<WORD>{0}, Languages("RT_RCDATA", "KV_MODUL_TYPE_GUID"));
    kv::KvGuid guid;
    ASSERT_TRUE(Host().ModuleTypeGuid(&guid));
    EXPECT_EQ("{A8C7FC28-EAF1-0003-41B6-D39B1879C0B8}", kvtest::GuidText(guid));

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
        EXPECT_EQ((std::vector<WORD>{LANG_EN, LANG_DE}), Languages(RT_STRING, MAKEINTRESOURCEA(t.id / 16 + 1)));
        EXPECT_EQ(t.en, Host().String(t.id, LANG_EN)) << t.id;
        EXPECT_EQ(t.de, Host().String(t.id, LANG_DE)) << t.id;
    }
}

TEST_F(ContractTest, PicturesAreOneBitBlackAndWhite) {
    for (int id = IDB_FIRST; id <= IDB_LAST; ++id) {
        SCOPED_TRACE("bitmap " + std::to_string(id));
        EXPECT_EQ(std::vector<WORD>{LANG_DE}, Languages(RT_BITMAP, MAKEINTRESOURCEA(id)));
        auto [p, size] = Resource(RT_BITMAP, MAKEINTRESOURCEA(id), LANG_DE);
        ASSERT_GE(size, sizeof(BITMAPINFOHEADER) + 8);
        BITMAPINFOHEADER h;
        std::memcpy(&h, p, sizeof h);
        const kvw::Raster want = kvw::PictureRaster(static_cast<uint16_t>(id));
        EXPECT_EQ(want.Width, h.biWidth);
        EXPECT_EQ(want.Height, h.biHeight);
        EXPECT_EQ(1, h.biBitCount);
        const uint8_t palette[8] = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0};
        EXPECT_EQ(0, std::memcmp(palette, p + h.biSize, 8));
        HBITMAP b = LoadBitmapA(m_, MAKEINTRESOURCEA(id));
        ASSERT_NE(nullptr, b);
        BITMAP bm = {};
        GetObjectA(b, sizeof bm, &bm);
        EXPECT_EQ(1, bm.bmBitsPixel);
        EXPECT_TRUE(want == kvwtest::ReadRaster(b));
        DeleteObject(b);
    }
}

TEST_F(ContractTest, IconGroup) {
    EXPECT_EQ(std::vector<WORD>{LANG_DE}, Languages(RT_GROUP_ICON, MAKEINTRESOURCEA(IDI_PROVIDER)));
    auto [dir, size] = Resource(RT_GROUP_ICON, MAKEINTRESOURCEA(IDI_PROVIDER), LANG_DE);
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
        images.push_back({e[0] == 0 ? 256 : e[0], bits});
        EXPECT_EQ(e[0], e[1]);
    }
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
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT len = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &len));
    EXPECT_EQ(MAKELONG(6, 1), fixed->dwFileVersionMS);
    EXPECT_EQ(MAKELONG(3, 0), fixed->dwFileVersionLS);
    EXPECT_EQ(MAKELONG(0, 1), fixed->dwProductVersionMS);
    EXPECT_EQ(0u, fixed->dwProductVersionLS);
    WORD* translation = nullptr;
    ASSERT_TRUE(
        VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &len));
    char prefix[64];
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
        ASSERT_TRUE(
            VerQueryValueA(block.data(), (std::string(prefix) + v.name).c_str(), reinterpret_cast<void**>(&text), &len))
            << v.name;
        EXPECT_STREQ(v.text, text);
    }
}

}  // namespace
