// The Winamp general-purpose plug-in entry: the descriptor handed to Winamp,
// its init, config and quit callbacks, and the library's entry point.
#include <windows.h>

#include <cstdint>

#include "common/guard.h"
#include "common/module.h"
#include "winamp-infoserver/kv_server.h"

namespace kv {

// The record Winamp receives from winampGetGeneralPurposePlugin; Winamp
// writes ParentWindow and Instance. Callbacks use the C calling convention.
struct WinampPluginDescriptor {
    int32_t Version;
    const char* Description;
    int32_t (*Init)();
    void (*Config)();
    void (*Quit)();
    HWND ParentWindow;
    HINSTANCE Instance;
};
static_assert(sizeof(void*) != 4 || sizeof(WinampPluginDescriptor) == 28, "seven 32-bit fields");

}  // namespace kv

namespace {

using kv::WinampPluginDescriptor;

kv::TKvWinampServer* ServerInstance = nullptr;  // owned; null while no server exists

const char kAboutCaption[] = "Korvantis LCD Display v1.0";
const char kAboutText[] =
    "KORVANTIS - Displays that keep you informed\n"
    "\twww.korvantis.example\n"
    "\n"
    "\t(no config needed)";

int32_t InitPlugin();
void ShowAbout();
void QuitPlugin();

WinampPluginDescriptor Descriptor = {
    0x10, "Korvantis LCD Display v1.4", InitPlugin, ShowAbout, QuitPlugin, nullptr, nullptr,
};

int32_t InitPlugin() {
    kv::ModuleCall busy;  // a failed subclass shows a modal box
    if (ServerInstance != nullptr) return 0;
    ServerInstance =
        kv::Guarded<kv::TKvWinampServer*>(nullptr, [] { return new kv::TKvWinampServer(Descriptor.ParentWindow); });
    return 0;
}

void ShowAbout() {
    kv::ModuleCall busy;  // the box's loop dispatches Winamp's messages, its close among them
    kv::Guarded([] { MessageBoxA(Descriptor.ParentWindow, kAboutText, kAboutCaption, MB_OK); });
}

void QuitPlugin() {
    kv::TKvWinampServer* server = ServerInstance;
    ServerInstance = nullptr;
    kv::Guarded([&] { kv::TKvWinampServer::Quit(server); });
    // Quit from inside a message that passed through this library (Winamp
    // closing from its window procedure, or while the about box is open):
    // that frame returns here after Winamp has unloaded the library.
    if (kv::ModuleBusy()) kv::PinModule();
}

}  // namespace

extern "C" kv::WinampPluginDescriptor* winampGetGeneralPurposePlugin() { return &Descriptor; }

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        kv::SetModuleInstance(instance);
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}
