// kvSysInfo.dll: the host's system information provider. ProviderPluginProc,
// the item table and the module entry; the values are gathered in gather.cpp.
#include <windows.h>

#include "protocol/provider_plugin.h"
#include "provider-sysinfo/sysinfo_values.h"

namespace kvsys {
namespace {

// {A8C7FC44-EAF1-0003-41B6-D39B1879C0B8}
constexpr kv::KvGuid GUID_WINDOWS_PROVIDER = {
    0xA8C7FC44, 0xEAF1, 0x0003, {0x41, 0xB6, 0xD3, 0x9B, 0x18, 0x79, 0xC0, 0xB8}};
constexpr char PROVIDER_NAME[] = "Windows";

kv::ProviderItem<64> g_items[] = {
    {kv::ITEM_TEXT, 10, g_values.SystemName, "System Name", ""},
    {kv::ITEM_TEXT, 11, g_values.SystemVersion, "System Version", ""},
    {kv::ITEM_TEXT, 12, g_values.ComputerName, "Computer Name", ""},
    {kv::ITEM_TEXT, 13, g_values.UserName, "User Name", ""},
    {kv::ITEM_TEXT, 14, g_values.ComputerType, "Computer Type", ""},
    {kv::ITEM_TEXT, 15, g_values.CpuRam, "CPU/RAM", ""},
};
constexpr int32_t ITEM_COUNT = sizeof g_items / sizeof g_items[0];
static_assert(ITEM_COUNT == 6, "kvSysInfo has 6 items");

// Out of memory while gathering: the values stay as far as they got, and
// the update still answers 1.
int32_t Update(int32_t) {
    kv::Guarded([] { GatherValues(); });
    return 1;
}

kv::ProviderPlugin g_plugin(g_items, GUID_WINDOWS_PROVIDER, PROVIDER_NAME, {nullptr, nullptr, &Update, nullptr});

}  // namespace
}  // namespace kvsys

extern "C" int32_t __stdcall ProviderPluginProc(int32_t command, int32_t argument, void* pointer) {
    return kvsys::g_plugin.Call(command, argument, pointer);
}

// Keeps the module handle for every reason; does nothing else.
extern "C" BOOL WINAPI DllEntryPoint(HINSTANCE module, DWORD, LPVOID) {
    kv::SetModuleInstance(module);
    return TRUE;
}

// The runtime's entry calls DllMain once it has set itself up.
extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
    return DllEntryPoint(module, reason, reserved);
}
