// Shared by kvSysInfo's Wine tests: where the DLL is, its item table and the
// fixture that loads it.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "testkit/host/host_standin.h"
#include "testkit/testutil.h"

namespace kvsystest {

inline std::string DllPath() { return kvtest::DistPath("kvSysInfo.dll"); }

struct ExpectedItem {
    int32_t Id;
    const char* Name;
};
constexpr ExpectedItem ITEMS[] = {
    {10, "System Name"}, {11, "System Version"}, {12, "Computer Name"},
    {13, "User Name"},   {14, "Computer Type"},  {15, "CPU/RAM"},
};
enum : int32_t { SYSTEM_NAME = 10, SYSTEM_VERSION, COMPUTER_NAME, USER_NAME, COMPUTER_TYPE, CPU_RAM };

// {A8C7FC44-EAF1-0003-41B6-D39B1879C0B8}
constexpr kv::KvGuid GUID_WINDOWS_PROVIDER = {
    0xA8C7FC44, 0xEAF1, 0x0003, {0x41, 0xB6, 0xD3, 0x9B, 0x18, 0x79, 0xC0, 0xB8}};

// The value buffer of an item: 100 bytes, read raw.
inline std::string RawValue(kvtest::HostStandIn& host, int32_t id) {
    const kvtest::HostItem* item = host.Item(id);
    if (item == nullptr || item->Value == nullptr) return std::string();
    return std::string(static_cast<const char*>(item->Value), 100);
}

// "%d.%02d.%04d" of the version Windows reports to ntdll's RtlGetVersion,
// which no compatibility shim changes.
inline std::string WindowsVersionText() {
    typedef LONG(WINAPI * RtlGetVersionProc)(RTL_OSVERSIONINFOW*);
    const auto proc = reinterpret_cast<RtlGetVersionProc>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "RtlGetVersion")));
    RTL_OSVERSIONINFOW vi = {};
    vi.dwOSVersionInfoSize = sizeof vi;
    if (proc == nullptr || proc(&vi) != 0) return "<no RtlGetVersion>";
    char text[64];
    std::snprintf(text, sizeof text, "%d.%02d.%04d", static_cast<int>(vi.dwMajorVersion),
                  static_cast<int>(vi.dwMinorVersion), static_cast<int>(vi.dwBuildNumber));
    return text;
}

// The built library loaded by the stand-in host, not yet attached.
class SysInfoTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(host_.Load(DllPath())) << host_.Error(); }
    kvtest::HostStandIn host_;
};

}  // namespace kvsystest
