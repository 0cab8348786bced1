// ComObject<Derived, Interfaces...>: the reference count, AddRef/Release
// (deleting through the virtual destructor; concrete classes are final) and
// QueryInterface answered from the interface list, with the first interface
// as the identity for IUnknown. Each live object holds one module lock.
#pragma once
#include <unknwn.h>

#include <new>
#include <utility>

#include "common/com/module_lock.h"

namespace kv {

template <class Derived, class First, class... Rest>
class ComObject : public First, public Rest... {
public:
    ComObject() noexcept { LockModule(); }
    virtual ~ComObject() { UnlockModule(); }
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        *ppv = nullptr;
        if (riid == __uuidof(IUnknown)) {
            *ppv = static_cast<IUnknown*>(static_cast<First*>(this));
        } else if (!(Match<First>(riid, ppv) || ... || Match<Rest>(riid, ppv))) {
            void* other = nullptr;
            if (QueryMore(riid, &other) != S_OK || other == nullptr) return E_NOINTERFACE;
            *ppv = other;
        }
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
    STDMETHODIMP_(ULONG) Release() override {
        const LONG n = InterlockedDecrement(&refs_);
        if (n == 0) delete this;
        return static_cast<ULONG>(n);
    }

protected:
    // Interfaces not in the list (a base of a listed one, say): S_OK and the
    // pointer, without adding a reference; E_NOINTERFACE otherwise.
    virtual HRESULT QueryMore(REFIID, void**) { return E_NOINTERFACE; }

private:
    template <class I>
    bool Match(REFIID riid, void** ppv) {
        if (riid != __uuidof(I)) return false;
        *ppv = static_cast<I*>(this);
        return true;
    }

    volatile LONG refs_ = 1;  // the creator's reference
};

// Makes an object of T and queries riid from it; the creator's reference is
// dropped, so a failed query deletes the object again.
template <class T, class... Args>
HRESULT CreateComObject(REFIID riid, void** ppv, Args&&... args) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    T* object = new (std::nothrow) T(std::forward<Args>(args)...);
    if (object == nullptr) return E_OUTOFMEMORY;
    const HRESULT hr = object->QueryInterface(riid, ppv);
    object->Release();
    return hr;
}

}  // namespace kv
