// kvSysInfo's resources as the host reads them: module-type GUID, the string
// tables in both languages, the icon group and the version block.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "provider-sysinfo/tests/sysinfo_test.h"

namespace {

// In a language id the low ten bits are the primary language, 0 for neutral and 7 for German. The
// English texts are therefore expected under neutral with the default sublanguage, 0x0400, and not
// under 0x0409, the id of US English.
constexpr WORD NEUTRAL = 0x0000, ENGLISH = 0x0400, GERMAN = 0x0407;

// GoogleTest builds a fresh fixture, and with it a fresh host, for each test. A fatal failure in
// SetUp keeps the test body from running, so the bodies use the loaded module without asking
// again.
class Resources : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(host.Load(kvsystest::DllPath())) << host.Error(); }
    kvtest::HostStandIn host;
};

TEST_F(Resources, ModuleTypeGuidUnderTheNamedType) {
    // The type here is the literal text "RT_RCDATA". A resource directory keeps named and numbered
    // types apart, which is why the lookup under number 10 below has to find nothing.
    EXPECT_EQ(std::vector<WORD>{NEUTRAL}, host.ResourceLanguages("RT_RCDATA", "KV_MODUL_TYPE_GUID"));
    kv::KvGuid guid;
    ASSERT_TRUE(host.ModuleTypeGuid(&guid));
    EXPECT_EQ(0, std::memcmp(&kv::GUID_PROVIDER_MODULE, &guid, 16));
    EXPECT_EQ("{A8C7FC28-EAF1-0003-41B6-D39B1879C0B8}", kvtest::GuidText(guid));
    EXPECT_EQ(nullptr, FindResourceA(host.Module(), "KV_MODUL_TYPE_GUID", MAKEINTRESOURCEA(10)))
        << "not the numeric RCDATA type";
}

TEST_F(Resources, StringTablesInEnglishAndGerman) {
    // Strings are stored in blocks of 16, and block n holds the ids from (n - 1) * 16 on. 100 / 16
    // + 1 = 7 covers 96 to 111, so one block per language holds all three texts.
    EXPECT_EQ((std::vector<WORD>{ENGLISH, GERMAN}),
              host.ResourceLanguages(reinterpret_cast<const char*>(RT_STRING), MAKEINTRESOURCEA(100 / 16 + 1)));
    const struct {
        UINT id;
        WORD lang;
        const wchar_t* text;
    } cases[] = {
        {100, ENGLISH, L"Windows Systeminfos"}, {100, GERMAN, L"Windows Systeminfos"},
        {101, ENGLISH, L"Information"},         {101, GERMAN, L"Allge. Informationen"},
        {102, ENGLISH, L"Plugin for Windows"},  {102, GERMAN, L"Plugin f\u00FCr Windows"},
    };
    for (const auto& c : cases) {
        std::wstring text;
        ASSERT_TRUE(host.String(c.id, c.lang, &text)) << c.id << " " << c.lang;
        EXPECT_EQ(c.text, text) << c.id << " " << c.lang;
    }
    // The narrow form of the same text: U+00FC has to come out as the single byte 0xFC.
    EXPECT_EQ("Plugin f\xFCr Windows", host.String(102, GERMAN)) << "code page 1252";
    std::wstring none;
    // 103 lies in the same block as the three texts, so the block exists and only the entry is
    // empty; that must count as not found too.
    EXPECT_FALSE(host.String(103, ENGLISH, &none));
}

#pragma pack(push, 2)
// One entry of an icon group as stored in a module, 14 bytes long. With default alignment the
// struct would be padded to 16, and the second entry would be read from the wrong offset.
struct GroupEntry {
    BYTE Width, Height, Colours, Reserved;
    WORD Planes, BitCount;
    DWORD Bytes;
    WORD Id;
};
#pragma pack(pop)

TEST_F(Resources, IconGroupOfTwoSixteenPixelImages) {
    const char* group = MAKEINTRESOURCEA(101);
    EXPECT_EQ(std::vector<WORD>{GERMAN}, host.ResourceLanguages(reinterpret_cast<const char*>(RT_GROUP_ICON), group));
    std::vector<uint8_t> dir;
    ASSERT_TRUE(host.Resource(reinterpret_cast<const char*>(RT_GROUP_ICON), group, GERMAN, &dir));
    ASSERT_GE(dir.size(), 6u);
    // Three words lead the group: reserved, type and number of images. With two entries of 14
    // bytes the whole resource is 6 + 28 = 34 bytes.
    WORD header[3];
    std::memcpy(header, dir.data(), sizeof header);
    EXPECT_EQ(1, header[1]) << "icon";
    ASSERT_EQ(2, header[2]);
    ASSERT_EQ(6 + 2 * sizeof(GroupEntry), dir.size());
    std::vector<int> depths;
    for (int i = 0; i < 2; ++i) {
        GroupEntry e;
        // Copied out, not cast, since the byte vector promises no alignment for the struct; the
        // entries start at offsets 6 and 20.
        std::memcpy(&e, dir.data() + 6 + i * sizeof e, sizeof e);
        EXPECT_EQ(16, e.Width);
        EXPECT_EQ(16, e.Height);
        EXPECT_EQ(1, e.Planes);
        depths.push_back(e.BitCount);
        std::vector<uint8_t> image;
        // The entry gives only the id of its image, which is a separate RT_ICON resource; its size
        // and depth have to agree with what the entry says.
        ASSERT_TRUE(host.Resource(reinterpret_cast<const char*>(RT_ICON), MAKEINTRESOURCEA(e.Id), GERMAN, &image));
        ASSERT_EQ(e.Bytes, image.size());
        BITMAPINFOHEADER bih;
        ASSERT_GE(image.size(), sizeof bih);
        std::memcpy(&bih, image.data(), sizeof bih);
        EXPECT_EQ(16, bih.biWidth);
        EXPECT_EQ(32, bih.biHeight) << "colour rows and mask";
        EXPECT_EQ(e.BitCount, bih.biBitCount);
    }
    // Filled in directory order, so the 8-bit image has to come first.
    EXPECT_EQ((std::vector<int>{8, 32}), depths);

    // The icon the provider hands over: 16 x 16, a blue screen in a dark frame, clear corners.
    HICON icon = LoadIconA(host.Module(), "#101");
    ASSERT_NE(nullptr, icon);
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = 16;
    // A negative height makes the bitmap top-down: row 0 is the top one, as the index y * 16 + x
    // in pixel expects.
    bi.bmiHeader.biHeight = -16;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(nullptr, dib);
    HGDIOBJ old = SelectObject(dc, dib);
    std::memset(bits, 0xFF, 16 * 16 * 4);  // white ground
    ASSERT_TRUE(DrawIconEx(dc, 0, 0, icon, 16, 16, 0, nullptr, DI_NORMAL));
    // GDI may hold drawing calls back in a batch; they must be carried out before the bits are
    // read directly.
    GdiFlush();
    // The mask drops the top byte, which is no part of the colour. The rest reads as 0xRRGGBB, so
    // 0x2060C0 is red 0x20, green 0x60 and blue 0xC0.
    auto pixel = [&](int x, int y) { return static_cast<const uint32_t*>(bits)[y * 16 + x] & 0xFFFFFF; };
    EXPECT_EQ(0xFFFFFFu, pixel(0, 0)) << "clear corner";
    EXPECT_EQ(0xFFFFFFu, pixel(15, 15)) << "clear corner";
    EXPECT_EQ(0x2060C0u, pixel(8, 8)) << "screen";
    EXPECT_EQ(0x303030u, pixel(1, 6)) << "frame";
    // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectObject(dc, old);
    DeleteObject(dib);
    DeleteDC(dc);
}

TEST_F(Resources, VersionBlockInGermanWithTheEnglishStringTable) {
    // The language the resource is filed under is separate from the one its string table names:
    // German here, 0x0409 in the translation below.
    EXPECT_EQ(std::vector<WORD>{GERMAN},
              host.ResourceLanguages(reinterpret_cast<const char*>(RT_VERSION), MAKEINTRESOURCEA(1)));
    const std::string path = kvsystest::DllPath();
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
    ASSERT_GT(size, 0u);
    std::vector<char> block(size);
    ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, block.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT len = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &len));
    ASSERT_GE(len, sizeof *fixed);
    EXPECT_EQ(0x00010008u, fixed->dwFileVersionMS);
    EXPECT_EQ(0x00000000u, fixed->dwFileVersionLS);
    EXPECT_EQ(0x00010000u, fixed->dwProductVersionMS);
    EXPECT_EQ(0x00000000u, fixed->dwProductVersionLS);

    WORD* translation = nullptr;
    ASSERT_TRUE(
        VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &len));
    // Four bytes are one pair of language and code page, so there is exactly one string table.
    ASSERT_EQ(4u, len);
    EXPECT_EQ(0x0409, translation[0]);
    EXPECT_EQ(1252, translation[1]);

    const struct {
        const char* name;
        const char* text;
    } values[] = {
        {"FileDescription", "Verdalis Plugin for Windows"},
        {"InternalName", "Windows Systeminformation"},
        {"CompanyName", "Korvantis"},
        {"FileVersion", "1.8.0.0"},
        {"ProductVersion", "1.0.0.0"},
        {"LegalCopyright", ""},
        {"LegalTrademarks", ""},
        {"OriginalFilename", ""},
        {"ProductName", ""},
        {"Comments", ""},
    };
    for (const auto& v : values) {
        char* text = nullptr;
        // The table's key is that pair in hexadecimal: 0x0409, then 1252 = 0x04E4.
        const std::string key = std::string("\\StringFileInfo\\040904E4\\") + v.name;
        // A value that is absent passes only where the expected text is empty; an empty value that
        // is present passes there as well.
        if (!VerQueryValueA(block.data(), key.c_str(), reinterpret_cast<void**>(&text), &len) || text == nullptr) {
            EXPECT_STREQ("", v.text) << v.name << " is missing";
            continue;
        }
        EXPECT_EQ(v.text, std::string(text, strnlen(text, len))) << v.name;
    }
}

}  // namespace
