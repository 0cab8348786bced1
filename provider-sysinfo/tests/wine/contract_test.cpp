// kvSysInfo's side of the provider contract (the shared suite with its
// expectations), and what only kvSysInfo shows: the values around the first
// update, PPC_CHECK, and the icon it hands over.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "common/handle.h"
#include "protocol/tests/wine/provider_contract.h"
#include "provider-sysinfo/tests/wine/sysinfo_test.h"

namespace {

// Expectations as plain data, matched to the fields of ProviderContractCase by position, so a row
// must not move. The texts are written out here and not taken from the provider, so that a change
// there fails the suite. Among the numbers, 9 and 16 flank the valid ids 10 to 15, and 0x1000A and
// 0x1000F equal 10 and 15 in their low 16 bits, which shows up an id cut to a word.
const kvtest::ProviderContractCase SYSINFO_CONTRACT = {
    "kvSysInfo.dll",
    "{A8C7FC44-EAF1-0003-41B6-D39B1879C0B8}",
    "Windows",
    {
        {10, kv::ITEM_TEXT, "System Name", ""},
        {11, kv::ITEM_TEXT, "System Version", ""},
        {12, kv::ITEM_TEXT, "Computer Name", ""},
        {13, kv::ITEM_TEXT, "User Name", ""},
        {14, kv::ITEM_TEXT, "Computer Type", ""},
        {15, kv::ITEM_TEXT, "CPU/RAM", ""},
    },
    100,  // six separate 100-byte buffers
    {6, 7, -1, 10, INT_MIN, INT_MAX},
    {0, 9, 16, -1, 0x1000A, 0x1000F, INT_MIN, INT_MAX},
    {0, 5, 10, 12, 100, -1, INT_MIN, INT_MAX},
    {
        {100, "Windows Systeminfos", "Windows Systeminfos"},
        {101, "Information", "Allge. Informationen"},
        {102, "Plugin for Windows", "Plugin f\xFCr Windows"},
    },
    103,
    {{16, 8}, {16, 32}},
    0x00010008,
    0x00000000,
    0x00010000,
    0x00000000,
    {0x0409, 1252},
    {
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
    },
};

using kvtest::ProviderContract;
// The suite's parameter is the address, not a copy; the case has static storage and so lasts as
// long as the tests do.
INSTANTIATE_TEST_SUITE_P(kvSysInfo, ProviderContract, ::testing::Values(&SYSINFO_CONTRACT), kvtest::ContractCaseName());

using Contract = kvsystest::SysInfoTest;
using Resources = kvsystest::SysInfoTest;

// The first part depends on order: the values are empty only because g_values is zero at load, so
// all six buffers are read before any update is sent. Each is compared over its full 100 bytes.
// The updates that follow carry the pointer 1, which would fault if it were read through.
TEST_F(Contract, ValuesEmptyUntilTheFirstUpdateThenFilled) {
    ASSERT_TRUE(host_.Start()) << host_.Error();
    for (const auto& e : kvsystest::ITEMS)
        EXPECT_EQ(std::string(100, '\0'), kvsystest::RawValue(host_, e.Id)) << e.Name;
    // Update answers 1 whatever its argument and pointer (which it never reads).
    for (int32_t argument : {0, 1, 0xFF, -1, 0x12345})
        EXPECT_EQ(1, host_.Send(kv::PPC_UPDATE, argument, reinterpret_cast<void*>(1))) << argument;
    EXPECT_EQ(1, host_.Update(0));

    char computer[100] = {}, user[100] = {};
    DWORD size = sizeof computer;
    ASSERT_TRUE(GetComputerNameA(computer, &size));
    // The call before has replaced size with the length of the computer name, so the buffer's full
    // size has to be set again.
    size = sizeof user;
    ASSERT_TRUE(GetUserNameA(user, &size));
    OSVERSIONINFOA vi = {};
    vi.dwOSVersionInfoSize = sizeof vi;
    // Needed for the service-pack text only; the version numbers from this call can be those of an
    // older Windows.
    ASSERT_TRUE(GetVersionExA(&vi));
    EXPECT_EQ(computer, host_.Text(kvsystest::COMPUTER_NAME));
    EXPECT_EQ(user, host_.Text(kvsystest::USER_NAME));
    // The version Windows reports, not the one a compatibility shim makes of it.
    EXPECT_EQ(kvsystest::WindowsVersionText(), host_.Text(kvsystest::SYSTEM_VERSION));
    // ReadWindowsVersion appends the blank even when there is no service pack; sp is then a single
    // blank and the name ends in it.
    const std::string name = host_.Text(kvsystest::SYSTEM_NAME), sp = " " + std::string(vi.szCSDVersion);
    // Something has to stand before the suffix, and the subtraction in the next check cannot go
    // below zero.
    ASSERT_GT(name.size(), sp.size());
    EXPECT_EQ(sp, name.substr(name.size() - sp.size())) << "a blank and the service-pack text end the name";
    for (const auto& e : kvsystest::ITEMS) {
        const std::string raw = kvsystest::RawValue(host_, e.Id);
        // With the last byte zero, the strlen calls below end inside the 100 bytes.
        EXPECT_EQ('\0', raw[99]) << e.Name;
        // A text of 13 characters must be followed by 87 zero bytes, so nothing of a longer
        // earlier value may remain behind it.
        EXPECT_EQ(std::string(100 - std::strlen(raw.c_str()), '\0'), raw.substr(std::strlen(raw.c_str())))
            << e.Name << ": zero bytes after the text";
    }
    EXPECT_TRUE(host_.Detach());
}

// The buffers are filled first and copied, because a change would be harder to notice in empty
// ones. After all the commands the copies are compared with what the provider then holds.
TEST_F(Contract, CheckAndUnknownCommandsAnswerZeroAndChangeNothing) {
    ASSERT_TRUE(host_.Start()) << host_.Error();
    ASSERT_EQ(1, host_.Update());
    std::string before[6];
    for (int i = 0; i < 6; ++i)
        before[i] = kvsystest::RawValue(host_, kvsystest::ITEMS[i].Id);
    for (int32_t command : std::initializer_list<int32_t>{0, kv::PPC_CHECK, 5, 10, 12, 100, -1, INT_MIN, INT_MAX}) {
        // The copy is compared byte for byte after the call, so a command that answers 0 but still
        // writes into the block is caught.
        kv::ProviderItemInfo p = kvtest::HostStandIn::Blank(kvsystest::SYSTEM_NAME), copy = p;
        EXPECT_EQ(0, host_.Send(command, 1, &p)) << command;
        EXPECT_EQ(0, std::memcmp(&copy, &p, sizeof p)) << command;
        // The same answer is due without a block, so these commands must not depend on the
        // pointer.
        EXPECT_EQ(0, host_.Send(command, 0, nullptr)) << command;
    }
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(before[i], kvsystest::RawValue(host_, kvsystest::ITEMS[i].Id)) << i;
    // Registration still hands the cookie back.
    ASSERT_TRUE(host_.Register()) << host_.Error();
    EXPECT_EQ(kvtest::HostStandIn::DEFAULT_COOKIE, host_.Registration().Cookie);
}

// The icon the provider hands over: 16 x 16, a blue screen in a dark frame, clear corners.
TEST_F(Resources, IconIsABlueScreenInADarkFrame) {
    // The form "#101" stands for the integer id 101, the icon group, and not for a resource of
    // that name.
    const HICON icon = LoadIconA(host_.Module(), "#101");
    ASSERT_NE(nullptr, icon);
    // The three owners below are destroyed in reverse order: the selection, then the bitmap, then
    // the device context. Declared otherwise, the bitmap would be deleted while still selected.
    const kv::UniqueDC dc(CreateCompatibleDC(nullptr));
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = 16;
    // Negative for a top-down bitmap, so that pixel(x, y) counts y from the top.
    bi.bmiHeader.biHeight = -16;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    // bits points into memory that belongs to the bitmap and is valid only while dib lives.
    const kv::UniqueBitmap dib(CreateDIBSection(dc.get(), &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
    ASSERT_TRUE(dib);
    const kv::SelectedObject selected(dc.get(), dib.get());
    std::memset(bits, 0xFF, 16 * 16 * 4);  // white ground
    ASSERT_TRUE(DrawIconEx(dc.get(), 0, 0, icon, 16, 16, 0, nullptr, DI_NORMAL));
    // Drawing may still be waiting in GDI's batch; without the flush the pixels could be read too
    // early.
    GdiFlush();
    auto pixel = [&](int x, int y) { return static_cast<const uint32_t*>(bits)[y * 16 + x] & 0xFFFFFF; };
    // The corners keep the white ground only if the icon's mask leaves them out; an opaque corner
    // would show the icon's own colour.
    EXPECT_EQ(0xFFFFFFu, pixel(0, 0)) << "clear corner";
    EXPECT_EQ(0xFFFFFFu, pixel(15, 15)) << "clear corner";
    EXPECT_EQ(0x2060C0u, pixel(8, 8)) << "screen";
    EXPECT_EQ(0x303030u, pixel(1, 6)) << "frame";
}

}  // namespace
