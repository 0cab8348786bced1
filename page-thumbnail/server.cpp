// kvShellExt.dll: the in-process server of the page thumbnail handler, its
// class factory and its registration for the .lcd file type.
#include <windows.h>

#include "common/check.h"
#include "common/com/class_factory.h"
#include "common/com/module_lock.h"
#include "common/com/registration.h"
#include "common/guard.h"
#include "common/module.h"
#include "page-thumbnail/thumb_clsid.h"
#include "page-thumbnail/thumb_handler.h"

namespace {

using kvthumb::CLSID_LCDPageThumbHandler;

// Fits the handler's creation function to the factory table's signature; the first argument is
// ignored.
HRESULT CreateThumbHandler(IUnknown*, REFIID riid, void** ppv) { return kvthumb::CreateThumbHandler(riid, ppv); }

kv::ClassFactory g_factories[] = {{CLSID_LCDPageThumbHandler, &CreateThumbHandler}};

// Shared by the row that writes the approval and the entry that deletes it, so both name the same
// key.
const wchar_t APPROVED_KEY[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved";

// The .lcd file type: its icon, the thumbnail handler for both of the
// shell's ways of asking, and the approval as a shell extension.
const kv::RegistryRow REGISTRY_ROWS[] = {
    {HKEY_CLASSES_ROOT, L"CLSID\\{CLSID}", nullptr, REG_SZ, L"Verdalis ThumbnailProvider", 0},
    {HKEY_CLASSES_ROOT, L"CLSID\\{CLSID}\\InProcServer32", nullptr, REG_SZ, L"\"{MODULE}\"", 0},
    {HKEY_CLASSES_ROOT, L"CLSID\\{CLSID}\\InProcServer32", L"ThreadingModel", REG_SZ, L"Both", 0},
    {HKEY_CLASSES_ROOT, L".lcd", nullptr, REG_SZ, L"Verdalis.LCDPage", 0},
    {HKEY_CLASSES_ROOT, L".lcd\\DefaultIcon", nullptr, REG_SZ, L"\"{MODULE}\",0", 0},
    {HKEY_CLASSES_ROOT, L".lcd\\ShellEx\\{E357FCCD-A995-4576-B01F-234630154E96}", nullptr, REG_SZ, L"{CLSID}", 0},
    {HKEY_CLASSES_ROOT, L".lcd\\ShellEx\\{BB2E617C-0920-11D1-9A0B-00C04FC2D6C1}", nullptr, REG_SZ, L"{CLSID}", 0},
    {HKEY_LOCAL_MACHINE, APPROVED_KEY, L"{CLSID}", REG_SZ, L"Verdalis ThumbnailProvider", 0},
};

// The whole .lcd key goes, also what other programs put there.
const kv::RegistryKeyPath REGISTRY_KEYS[] = {
    {HKEY_CLASSES_ROOT, L"CLSID\\{CLSID}"},
    {HKEY_CLASSES_ROOT, L".lcd"},
};
// Only the handler's own value goes: the Approved key is shared with other shell extensions and
// must stay.
const kv::RegistryValuePath REGISTRY_VALUES[] = {
    {HKEY_LOCAL_MACHINE, APPROVED_KEY, L"{CLSID}"},
};

// Supplies the class id and module path that the tables above name as {CLSID} and {MODULE}.
// KEY_WOW64_64KEY selects the 64-bit registry view, and registration and removal must use the same
// one.
kv::RegistryContext Context() {
    return {kv::GuidText(CLSID_LCDPageThumbHandler), kv::ModuleFileName(kv::ModuleInstance()), KEY_WOW64_64KEY};
}

}  // namespace

// The instance is recorded at process attach because Context later asks for this module's file
// name through it. Thread notifications are switched off since no other reason is handled here.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void*) {
    if (reason == DLL_PROCESS_ATTACH) {
        kv::SetModuleInstance(instance);
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

extern "C" HRESULT WINAPI DllCanUnloadNow() { return kv::CanUnloadNow(); }

extern "C" HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
    return kv::GetClassObject(g_factories, clsid, riid, ppv);
}

extern "C" HRESULT WINAPI DllRegisterServer() {
    return kv::GuardedHr([] {
        const kv::RegistryContext context = Context();
        // Checked before any row is written: an empty path would register InProcServer32 as a pair
        // of quotes with nothing between them.
        KV_RETURN_LAST_ERROR_IF(context.ModulePath.empty());
        return kv::WriteRegistryRows(REGISTRY_ROWS, context);
    });
}

extern "C" HRESULT WINAPI DllUnregisterServer() {
    return kv::GuardedHr([] {
        const kv::RegistryContext context = Context();
        // The keys go first; if that fails, the approval value is left in place and the error is
        // returned.
        KV_RETURN_IF_FAILED(kv::DeleteRegistryKeys(REGISTRY_KEYS, context));
        return kv::DeleteRegistryValues(REGISTRY_VALUES, context);
    });
}
