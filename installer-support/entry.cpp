// kvInstall.dll's exports. The installer calls AdvancedEntry with its
// callback table first, then EntryPoint11 and EntryPoint12 in either order;
// every export answers 1 whatever happens.
#include <windows.h>

#include <cstdint>

#include "common/guard.h"
#include "installer-support/appid_record.h"
#include "installer-support/host_close.h"
#include "installer-support/setup_table.h"

namespace {

using kv::install::SetupCallbackTable;

// The installer's table, replaced by every AdvancedEntry (null too).
const SetupCallbackTable* g_table = nullptr;

}  // namespace

// Nothing to set up or tear down for any notification.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }

extern "C" int32_t __stdcall AdvancedEntry(const SetupCallbackTable* table) {
    kv::Guarded([table] { g_table = table; });
    return 1;
}

// Asks a running host to close and waits for it, then sets "<IS_WOW64>".
extern "C" int32_t __stdcall EntryPoint11(int32_t) {
    kv::Guarded([] {
        kv::install::CloseRunningHost();
        if (g_table != nullptr) g_table->SetSetupVariable("<IS_WOW64>", kv::install::QueryWow64());
    });
    return 1;
}

// Writes the AppID record.
extern "C" int32_t __stdcall EntryPoint12(int32_t) {
    kv::Guarded([] {
        if (g_table != nullptr) kv::install::WriteAppIdRecord(*g_table);
    });
    return 1;
}
