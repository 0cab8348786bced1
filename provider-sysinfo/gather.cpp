// Gathering kvSysInfo's values from Windows (PPC_UPDATE).
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/handle.h"
#include "provider-sysinfo/sysinfo_values.h"

namespace kvsys {

Values g_values;

namespace {

// A registry key opened for reading; owns nothing when it cannot be opened.
kv::UniqueRegKey OpenKey(HKEY root, const char* path) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) key = nullptr;
    return kv::UniqueRegKey(key);
}

// A registry value of at most limit bytes, as text: read into a buffer one
// byte larger so that a value filling all limit bytes still ends in a NUL.
// False when the value is missing or longer than limit.
bool QueryText(HKEY key, const char* name, DWORD limit, std::string* text) {
    std::vector<char> buffer(static_cast<std::size_t>(limit) + 1, 0);
    DWORD size = limit;
    if (RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer.data()), &size) != ERROR_SUCCESS)
        return false;
    *text = TextOf(buffer.data(), size < limit ? size : limit);
    return true;
}

constexpr DWORD PRODUCT_NAME_LIMIT = 512;
// A processor name longer than the value buffer is read whole and cut; one
// longer than this counts as missing.
constexpr DWORD PROCESSOR_NAME_LIMIT = 4096;

// The version Windows runs as: GetVersionExA answers 6.2.9200 on Windows 8.1
// and later to a program without a compatibility manifest, ntdll's
// RtlGetVersion does not. It is looked up at run time; without it the
// version stays as GetVersionExA gave it.
void ReadTrueVersion(OSVERSIONINFOA* vi) {
    typedef LONG(WINAPI * RtlGetVersionProc)(RTL_OSVERSIONINFOW*);
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    if (ntdll == nullptr) return;
    const auto proc =
        reinterpret_cast<RtlGetVersionProc>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
    if (proc == nullptr) return;
    RTL_OSVERSIONINFOW rtl;
    std::memset(&rtl, 0, sizeof rtl);
    rtl.dwOSVersionInfoSize = sizeof rtl;
    if (proc(&rtl) != 0) return;  // not STATUS_SUCCESS
    vi->dwMajorVersion = rtl.dwMajorVersion;
    vi->dwMinorVersion = rtl.dwMinorVersion;
    vi->dwBuildNumber = rtl.dwBuildNumber;
}

}  // namespace

void ReadWindowsVersion(char* name, char* version, uint16_t versionSize) {
    OSVERSIONINFOA vi;
    std::memset(&vi, 0, sizeof vi);
    vi.dwOSVersionInfoSize = sizeof vi;  // 148
    GetVersionExA(&vi);
    ReadTrueVersion(&vi);
    std::string path = "SOFTWARE\\Microsoft\\Windows";
    const char* valueName;
    if (vi.dwPlatformId == VER_PLATFORM_WIN32_NT) {
        path += " NT\\CurrentVersion";
        valueName = "ProductName";
    } else {
        path += "\\CurrentVersion";
        valueName = "Version";
    }
    std::string text;
    {
        const kv::UniqueRegKey key = OpenKey(HKEY_LOCAL_MACHINE, path.c_str());
        if (key && !QueryText(key.get(), valueName, PRODUCT_NAME_LIMIT, &text)) text = "Microsoft Windows";
    }
    text += ' ';
    text += TextOf(vi.szCSDVersion, sizeof vi.szCSDVersion);
    const std::size_t n = text.size() < VALUE_CHARS ? text.size() : VALUE_CHARS;
    std::memcpy(name, text.data(), n);
    std::memset(name + n, 0, VALUE_CHARS - n);

    if (versionSize > 15) {
        const std::string v =
            VersionText(static_cast<int32_t>(vi.dwMajorVersion), static_cast<int32_t>(vi.dwMinorVersion),
                        static_cast<int32_t>(vi.dwBuildNumber));
        const std::size_t m = v.size() < versionSize ? v.size() : versionSize - 1u;
        std::memcpy(version, v.data(), m);
        version[m] = '\0';
    }
}

void GatherValues() {
    std::memset(g_values.SystemName, 0, VALUE_SIZE);
    std::memset(g_values.SystemVersion, 0, VALUE_SIZE);
    ReadWindowsVersion(g_values.SystemName, g_values.SystemVersion, VALUE_SIZE);

    DWORD size = VALUE_SIZE;
    if (!GetUserNameA(g_values.UserName, &size)) std::memset(g_values.UserName, 0, VALUE_SIZE);
    size = VALUE_SIZE;
    if (!GetComputerNameA(g_values.ComputerName, &size)) std::memset(g_values.ComputerName, 0, VALUE_SIZE);

    std::memset(g_values.ComputerType, 0, VALUE_SIZE);
    std::memset(g_values.CpuRam, 0, VALUE_SIZE);
    uint64_t clock = 0;
    {
        const kv::UniqueRegKey key = OpenKey(HKEY_LOCAL_MACHINE, "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0");
        if (!key) return;
        std::string processor;
        if (QueryText(key.get(), "ProcessorNameString", PROCESSOR_NAME_LIMIT, &processor))
            StoreValue(g_values.ComputerType, ProcessorText(processor));
        DWORD mhz = 0;
        size = sizeof mhz;
        if (RegQueryValueExA(key.get(), "~MHz", nullptr, nullptr, reinterpret_cast<BYTE*>(&mhz), &size) !=
                ERROR_SUCCESS ||
            size != sizeof mhz)
            mhz = 0;  // unreadable counts as 0
        clock = RoundClock(mhz);
    }
    if (clock == 0) return;
    // GlobalMemoryStatus stops at 2 GB (4 GB for a large-address-aware host).
    MEMORYSTATUSEX ms;
    std::memset(&ms, 0, sizeof ms);
    ms.dwLength = sizeof ms;
    if (!GlobalMemoryStatusEx(&ms)) ms.ullTotalPhys = 0;
    StoreValue(g_values.CpuRam, CpuRamText(clock, ms.ullTotalPhys));
}

}  // namespace kvsys
