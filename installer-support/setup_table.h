// The installer's callback table as kvInstall reads it: two stdcall entries
// at fixed byte offsets of a record the installer owns.
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace kv::install {

// Address of the variable's NUL-terminated value, or null; the text stays
// valid until the export that asked returns.
using GetSetupVariableFn = const char*(__stdcall*)(const char* name);
using SetSetupVariableFn = void(__stdcall*)(const char* name, int32_t value);

struct SetupCallbackTable {
    void* InstallerEntries1[10];
    GetSetupVariableFn GetSetupVariable;
    void* InstallerEntries2[2];
    SetSetupVariableFn SetSetupVariable;
};
static_assert(offsetof(SetupCallbackTable, GetSetupVariable) == 0x28, "GetSetupVariable at byte 0x28");
static_assert(offsetof(SetupCallbackTable, SetSetupVariable) == 0x34, "SetSetupVariable at byte 0x34");

}  // namespace kv::install
