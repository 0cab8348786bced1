// The installer as kvInstall meets it: loads the library, hands it a callback
// table and calls its exports. The table is built by byte offset: its only
// entries are GetSetupVariable at 0x28 and SetSetupVariable at 0x34, both
// stdcall; every other slot is null. Every variable read and written is
// logged. Each export is called through a thunk that sets the callee-saved
// registers to known values and checks, after the call, that they and the
// stack pointer are as a stdcall function of one argument leaves them.
#pragma once
#include <windows.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/handle.h"

namespace kvtest {

// A variable read (Get) or written (Set), as the library asked.
struct VariableAccess {
    bool Set;
    std::string Name;
    int32_t Value;  // Set: the value given; Get: 1 when the variable was defined
    bool operator==(const VariableAccess& o) const { return Set == o.Set && Name == o.Name && Value == o.Value; }
};
std::string ToString(const std::vector<VariableAccess>& log);

class InstallerStandIn {
public:
    static constexpr std::size_t TABLE_BYTES = 0x40;
    static constexpr std::size_t GET_OFFSET = 0x28;
    static constexpr std::size_t SET_OFFSET = 0x34;

    InstallerStandIn();
    ~InstallerStandIn();
    InstallerStandIn(const InstallerStandIn&) = delete;
    InstallerStandIn& operator=(const InstallerStandIn&) = delete;

    // Loads the library and finds its three exports; false with Error().
    bool Load(const std::string& path);
    const std::string& Error() const { return error_; }

    // Variables the callbacks answer; an undefined one is answered with null.
    void Define(const std::string& name, const std::string& text) { texts_[name] = text; }
    void Undefine(const std::string& name) { texts_.erase(name); }

    const void* Table() const { return table_; }

    // The exports, each through the checking thunk; a changed register or
    // stack pointer is a test failure.
    uint32_t AdvancedEntry(const void* table) { return Call("AdvancedEntry", advanced_, table); }
    uint32_t AdvancedEntry() { return AdvancedEntry(table_); }
    uint32_t EntryPoint11(uint32_t argument = 0) { return Call("EntryPoint11", entry11_, argument); }
    uint32_t EntryPoint12(uint32_t argument = 0) { return Call("EntryPoint12", entry12_, argument); }

    std::vector<VariableAccess> Log;
    HMODULE Module() const { return module_.get(); }

private:
    static const char* __stdcall GetSetupVariable(const char* name);
    static void __stdcall SetSetupVariable(const char* name, int32_t value);

    uint32_t Call(const char* name, const void* fn, const void* argument) {
        return Call(name, fn, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(argument)));
    }
    uint32_t Call(const char* name, const void* fn, uint32_t argument);

    alignas(4) unsigned char table_[TABLE_BYTES];
    std::map<std::string, std::string> texts_;  // node-based: answered pointers stay valid
    kv::UniqueModule module_;
    const void* advanced_ = nullptr;
    const void* entry11_ = nullptr;
    const void* entry12_ = nullptr;
    std::string error_;
};

}  // namespace kvtest

namespace kvtest {

// What "<IS_WOW64>" must be in the prefix this test runs in: testkit/wine-run
// names the prefix's architecture in KV_PREFIX_ARCH. -1 when it does not.
inline int32_t PrefixWow64() {
    char arch[16];
    const DWORD n = GetEnvironmentVariableA("KV_PREFIX_ARCH", arch, sizeof arch);
    if (n == 0 || n >= sizeof arch) return -1;
    const std::string a(arch, n);
    return a == "win64" ? 1 : a == "win32" ? 0 : -1;
}

}  // namespace kvtest
