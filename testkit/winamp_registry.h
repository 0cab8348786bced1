// HKCU "SOFTWARE\Winamp", the value that names Winamp's install folder, as
// the tests set it in the private prefix and put it back afterwards.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "common/handle.h"

namespace kvtest {

// HKCU "SOFTWARE\Winamp": its default value is saved on construction and put
// back (or the key removed) on destruction.
class WinampRegistryGuard {
public:
    WinampRegistryGuard() {
        kv::UniqueRegKey key;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, KEY, 0, KEY_READ, key.put()) != ERROR_SUCCESS) return;
        existed_ = true;
        DWORD size = 0;
        if (RegQueryValueExA(key.get(), nullptr, nullptr, &type_, nullptr, &size) == ERROR_SUCCESS) {
            value_.resize(size);
            hadValue_ = RegQueryValueExA(key.get(), nullptr, nullptr, &type_, value_.data(), &size) == ERROR_SUCCESS;
            value_.resize(size);
        }
    }
    ~WinampRegistryGuard() {
        if (!existed_) {
            Remove();
            return;
        }
        const kv::UniqueRegKey key = Create();
        if (!key) return;
        if (hadValue_)
            RegSetValueExA(key.get(), nullptr, 0, type_, value_.data(), static_cast<DWORD>(value_.size()));
        else
            RegDeleteValueA(key.get(), nullptr);
    }
    WinampRegistryGuard(const WinampRegistryGuard&) = delete;
    WinampRegistryGuard& operator=(const WinampRegistryGuard&) = delete;

    static bool SetRaw(DWORD type, const void* bytes, DWORD size) {
        const kv::UniqueRegKey key = Create();
        return key &&
               RegSetValueExA(key.get(), nullptr, 0, type, static_cast<const BYTE*>(bytes), size) == ERROR_SUCCESS;
    }
    static bool Set(const std::string& dir) { return SetRaw(REG_SZ, dir.c_str(), static_cast<DWORD>(dir.size() + 1)); }
    static void Remove() { RegDeleteKeyA(HKEY_CURRENT_USER, KEY); }

private:
    static constexpr const char* KEY = "SOFTWARE\\Winamp";
    static kv::UniqueRegKey Create() {
        HKEY key = nullptr;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, KEY, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
            key = nullptr;
        return kv::UniqueRegKey(key);
    }
    bool existed_ = false, hadValue_ = false;
    DWORD type_ = REG_SZ;
    std::vector<BYTE> value_;
};

}  // namespace kvtest
