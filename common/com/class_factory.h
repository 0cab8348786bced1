// One class factory per class of the server, statically allocated in a table
// of {class id, create function}. A reference held outside the module holds
// a module lock; LockServer moves the lock count too. AddRef and Release
// answer the number of references held outside (0 after the last Release).
#pragma once
#include <unknwn.h>

#include <cstddef>

namespace kv {

// Creates an object; outer is non-null only for a class that supports aggregation.
using CreateFunction = HRESULT (*)(IUnknown* outer, REFIID riid, void** ppv);

class ClassFactory final : public IClassFactory {
public:
    ClassFactory(const CLSID& clsid, CreateFunction create, bool aggregatable = false) noexcept
        : clsid_(clsid), create_(create), aggregatable_(aggregatable) {}

    const CLSID& Clsid() const noexcept { return clsid_; }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override;
    STDMETHODIMP LockServer(BOOL lock) override;

private:
    const CLSID& clsid_;
    CreateFunction create_;
    bool aggregatable_;
    volatile LONG refs_ = 0;  // references held outside
};

// DllGetClassObject over a table: the factory of clsid queried for riid, or
// CLASS_E_CLASSNOTAVAILABLE.
HRESULT GetClassObject(ClassFactory* table, std::size_t count, REFCLSID clsid, REFIID riid, void** ppv) noexcept;

template <std::size_t N>
HRESULT GetClassObject(ClassFactory (&table)[N], REFCLSID clsid, REFIID riid, void** ppv) noexcept {
    return GetClassObject(table, N, clsid, riid, ppv);
}

}  // namespace kv
