// kvWinamp's side of the provider contract (the shared suite with its
// expectations), and what only kvWinamp shows: the eleven pictures and the
// update codes.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "common/handle.h"
#include "protocol/provider.h"
#include "protocol/tests/wine/provider_contract.h"
#include "provider-winamp/pictures.h"
#include "provider-winamp/resource.h"
#include "testkit/wine_support.h"

namespace {

// The values fill the members of ProviderContractCase by position, so an entry added or left out
// shifts those after it. German texts are spelled as Windows-1252 bytes, \xE4 for a umlaut and
// \xFC for u umlaut, so the encoding of the source file does not matter. A hex escape runs on
// while hex digits follow: in "L\xE4nge" the n ends it, but a letter from a to f there would need
// the literal split in two.
const kvtest::ProviderContractCase WINAMP_CONTRACT = {
    "kvWinamp.dll",
    "{A8C7FC40-EAF1-0003-41B6-D39B1879C0B8}",
    "Winamp",
    {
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
    },
    4,  // the numbers and handles lie side by side
    {15, 16, -1, INT_MIN, INT_MAX},
    {0, 0x10018, 9, 25, -1},
    {0, 5, 10, 11, -1, 0x101},
    {
        {IDS_PROVIDER_NAME, "Winamp", "Winamp"},
        {IDS_PROVIDER_GROUP, "Mediaplayer", "Mediaplayer"},
        {IDS_PROVIDER_DESCRIPTION, "Plugin for Winamp", "Plugin f\xFCr Winamp"},
        {IDS_WINAMP_NOT_FOUND, "Winamp not found", "Winamp ist nicht installiert"},
        {IDS_SERVER_NOT_INSTALLED, "Winamp plugin for Verdals is not installed",
         "Das Verdalis Server-Plugin f\xFCr Winamp ist nicht installiert"},
        {IDS_WINAMP_NOT_RUNNING, "Winamp is not running", "Winamp ist nicht gestartet"},
    },
    103,
    {{16, 8}, {16, 32}, {32, 8}, {32, 32}},
    MAKELONG(6, 1),
    MAKELONG(3, 0),
    MAKELONG(0, 1),
    0,
    {0x0407, 1252},
    {{"FileVersion", "1.6.0.3"},
     {"ProductVersion", "1.0.0.0"},
     {"InternalName", "Winamp"},
     {"FileDescription", "Verdalis Plugin for Winamp"},
     {"CompanyName", "Korvantis"}},
};

using kvtest::ProviderContract;
// The suite gets a pointer and no copy, so the case must outlive the test run; at namespace scope
// it does.
INSTANTIATE_TEST_SUITE_P(kvWinamp, ProviderContract, ::testing::Values(&WINAMP_CONTRACT), kvtest::ContractCaseName());

// Sublanguage 1 shifted up ten bits gives 0x0400, joined with primary language 7.
constexpr WORD LANG_DE = MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN);  // 0x0407

class ContractTest : public ::testing::Test {
protected:
    // A failed load is fatal here, and googletest then skips the test body, so the tests use host_
    // without checking it again.
    void SetUp() override { ASSERT_TRUE(host_.Load(kvtest::DistPath("kvWinamp.dll"))) << host_.Error(); }
    kvtest::HostStandIn host_;
};

// Checks each picture as raw resource bytes and again as the bitmap GDI makes of them. A failed
// EXPECT lets the loop go on; a failed ASSERT ends the test with the later ids unchecked.
TEST_F(ContractTest, PicturesAreOneBitBlackAndWhite) {
    for (int id = IDB_FIRST; id <= IDB_LAST; ++id) {
        SCOPED_TRACE("bitmap " + std::to_string(id));
        EXPECT_EQ(std::vector<WORD>{LANG_DE}, host_.ResourceLanguages(RT_BITMAP, MAKEINTRESOURCEA(id)));
        std::vector<uint8_t> data;
        ASSERT_TRUE(host_.Resource(RT_BITMAP, MAKEINTRESOURCEA(id), LANG_DE, &data));
        // A bitmap resource has no file header and starts at the info header: 40 bytes plus two
        // palette entries of 4 make at least 48.
        ASSERT_GE(data.size(), sizeof(BITMAPINFOHEADER) + 8);
        BITMAPINFOHEADER h;
        std::memcpy(&h, data.data(), sizeof h);
        const kvw::Raster want = kvw::PictureRaster(static_cast<uint16_t>(id));
        EXPECT_EQ(want.Width, h.biWidth);
        EXPECT_EQ(want.Height, h.biHeight);
        EXPECT_EQ(1, h.biBitCount);
        // Entries are blue, green, red, reserved: index 0 is black and index 1 white, so a set bit
        // is a white pixel.
        const uint8_t palette[8] = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0};
        // The palette starts biSize bytes in, a number read from the data itself, so the length is
        // checked again before the compare.
        ASSERT_GE(data.size(), h.biSize + 8);
        EXPECT_EQ(0, std::memcmp(palette, data.data() + h.biSize, 8));
        const kv::UniqueBitmap b(LoadBitmapA(host_.Module(), MAKEINTRESOURCEA(id)));
        ASSERT_TRUE(b);
        BITMAP bm = {};
        GetObjectA(b.get(), sizeof bm, &bm);
        EXPECT_EQ(1, bm.bmBitsPixel);
        EXPECT_TRUE(want == kvwtest::ReadRaster(b.get()));
    }
}

// SetUp loads the DLL and nothing here attaches, so the message is sent with no instance made.
TEST_F(ContractTest, UpdateCodesOtherThanTheCheckAnswerOneWithoutAnInstance) {
    for (int32_t argument : {1, 0x101, 0xFF, 5, 0x7F})
        EXPECT_EQ(1, host_.Send(kv::PPC_UPDATE, argument)) << argument;
}

}  // namespace
