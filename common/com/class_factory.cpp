/*
 * Hands out factories from a caller's table and creates objects through them. GetClassObject finds
 * the entry by class id and queries it, and CreateInstance later passes the request to that
 * entry's create function. No count here ever deletes a factory; what matters for unloading is the
 * module lock that rises and falls with each reference.
 */
#include "common/com/class_factory.h"

#include "common/com/module_lock.h"
#include "common/guard.h"

namespace kv {

STDMETHODIMP ClassFactory::QueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (riid != __uuidof(IUnknown) && riid != __uuidof(IClassFactory)) return E_NOINTERFACE;
    *ppv = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) ClassFactory::AddRef() {
    LockModule();
    return static_cast<ULONG>(InterlockedIncrement(&refs_));
}

// Reaching 0 destroys nothing, so the same table entry can be handed out again later.
STDMETHODIMP_(ULONG) ClassFactory::Release() {
    const LONG n = InterlockedDecrement(&refs_);
    UnlockModule();
    return static_cast<ULONG>(n);
}

STDMETHODIMP ClassFactory::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (outer != nullptr && !aggregatable_) return CLASS_E_NOAGGREGATION;
    // An aggregated object hands out only its inner IUnknown.
    if (outer != nullptr && riid != __uuidof(IUnknown)) return E_NOINTERFACE;
    // Exceptions from the create function stop here: bad_alloc becomes E_OUTOFMEMORY, anything
    // else E_UNEXPECTED.
    return GuardedHr([&] { return create_(outer, riid, ppv); });
}

STDMETHODIMP ClassFactory::LockServer(BOOL lock) {
    if (lock)
        LockModule();
    else
        UnlockModule();
    return S_OK;
}

HRESULT GetClassObject(ClassFactory* table, std::size_t count, REFCLSID clsid, REFIID riid, void** ppv) noexcept {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    for (std::size_t i = 0; i < count; ++i) {
        // The first match ends the search, so a known class asked for an unsupported interface
        // answers E_NOINTERFACE, not CLASS_E_CLASSNOTAVAILABLE.
        if (table[i].Clsid() == clsid) return table[i].QueryInterface(riid, ppv);
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

}  // namespace kv
