// HKCU "SOFTWARE\Winamp", the value that names Winamp's install folder, as
// the tests set it in the private prefix and put it back afterwards.
#pragma once
#include <windows.h>

#include <string>

#include "testkit/testutil.h"

namespace kvtest {

// HKCU "SOFTWARE\Winamp": its default value is saved on construction and put
// back (or the key removed) on destruction.
class WinampRegistryGuard {
public:
    static bool SetRaw(DWORD type, const void* bytes, DWORD size) {
        return SetRegistryValue(HKEY_CURRENT_USER, KEY, nullptr, type, bytes, size);
    }
    static bool Set(const std::string& dir) { return SetRaw(REG_SZ, dir.c_str(), static_cast<DWORD>(dir.size() + 1)); }
    static void Remove() { RegDeleteKeyA(HKEY_CURRENT_USER, KEY); }

private:
    static constexpr const char* KEY = "SOFTWARE\\Winamp";
    SavedRegistryValue saved_{HKEY_CURRENT_USER, KEY, nullptr};
};

}  // namespace kvtest
