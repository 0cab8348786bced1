// The in-process server: entry point, class object, registration.
#include <windows.h>

#include "common/check.h"
#include "common/com/class_factory.h"
#include "common/com/module_lock.h"
#include "common/com/registration.h"
#include "common/guard.h"
#include "common/module.h"
#include "wmp-infoserver/wmpdeck.h"

namespace wmpdeck {
namespace {

kv::ClassFactory g_factories[] = {{CLSID_Wmpdeck, &CreateWmpdeck, true}};

#define KV_UIPLUGINS L"SOFTWARE\\Microsoft\\MediaPlayer\\UIPlugins"

// The end state of registration. The class key and the plug-in key are
// replaced whole; CLSID and the keys above the plug-in key are only created.
const kv::RegistryRow REGISTRATION[] = {
    {HKEY_CLASSES_ROOT, L"CLSID\\{CLSID}", nullptr, REG_SZ, L"Wmpdeck Class", 0},
    {HKEY_CLASSES_ROOT, L"CLSID\\{CLSID}\\InprocServer32", nullptr, REG_SZ, L"{MODULE}", 0},
    {HKEY_CLASSES_ROOT, L"CLSID\\{CLSID}\\InprocServer32", L"ThreadingModel", REG_SZ, L"Apartment", 0},
    {HKEY_LOCAL_MACHINE, KV_UIPLUGINS L"\\{CLSID}", L"FriendlyName", REG_SZ, L"res://wmpdeck.dll/RT_STRING/#102", 0},
    {HKEY_LOCAL_MACHINE, KV_UIPLUGINS L"\\{CLSID}", L"Description", REG_SZ, L"res://wmpdeck.dll/RT_STRING/#103", 0},
    {HKEY_LOCAL_MACHINE, KV_UIPLUGINS L"\\{CLSID}", L"Capabilities", REG_DWORD, nullptr, 0xE0000001},
};
const kv::RegistryKeyPath REMOVED[] = {
    {HKEY_CLASSES_ROOT, L"CLSID\\{CLSID}"},
    {HKEY_LOCAL_MACHINE, KV_UIPLUGINS L"\\{CLSID}"},
};

kv::RegistryContext Context() {
    // The script's own spelling of the class id; key names ignore case.
    return kv::RegistryContext{L"{945467C9-54AC-4f98-B772-CCB69F6F1349}", kv::ModuleFileName(kv::ModuleInstance()), 0};
}

// Running players read their plug-in list again.
void NotifyPluginAddRemove() {
    const UINT message = RegisterWindowMessageA("WMPlayer_PluginAddRemove");
    if (message != 0) PostMessageA(HWND_BROADCAST, message, 0, 0);
}

HRESULT UpdateRegistry(bool doRegister) {
    const kv::RegistryContext context = Context();
    if (context.ModulePath.empty()) return E_UNEXPECTED;
    KV_RETURN_IF_FAILED(kv::DeleteRegistryKeys(REMOVED, context));
    if (!doRegister) return S_OK;
    return kv::WriteRegistryRows(REGISTRATION, context);
}

}  // namespace
}  // namespace wmpdeck

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        kv::SetModuleInstance(instance);
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

STDAPI DllCanUnloadNow() { return kv::ModuleBusy() ? S_FALSE : kv::CanUnloadNow(); }

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
    return kv::GuardedHr([&] { return kv::GetClassObject(wmpdeck::g_factories, clsid, riid, ppv); });
}

STDAPI DllRegisterServer() {
    const HRESULT hr = kv::GuardedHr([] { return wmpdeck::UpdateRegistry(true); });
    kv::Guarded([] { wmpdeck::NotifyPluginAddRemove(); });
    return hr;
}

STDAPI DllUnregisterServer() {
    const HRESULT hr = kv::GuardedHr([] { return wmpdeck::UpdateRegistry(false); });
    kv::Guarded([] { wmpdeck::NotifyPluginAddRemove(); });
    return hr;
}

}  // extern "C"
