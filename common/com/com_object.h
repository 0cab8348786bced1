// ComObject<Derived, Interfaces...>: the reference count, AddRef/Release
// (deleting through the virtual destructor; concrete classes are final) and
// QueryInterface answered from the interface list, with the first interface
// as the identity for IUnknown. Each live object holds one module lock, given
// back after the object's own destructor has run.
//
// An object built with an outer IUnknown is aggregated: the IUnknown methods
// of its interfaces delegate to the outer object, and its own reference count
// and identity live behind NonDelegatingUnknown(), the pointer the outer
// object keeps.
//
// FinalConstruct runs once the creator holds its reference; FinalRelease runs
// when the last reference goes, before the destructor. While it runs, the
// count stays far from zero, so that an AddRef/Release pair made during the
// teardown cannot delete the object a second time.
#pragma once
#include <unknwn.h>

#include <climits>
#include <new>
#include <utility>

#include "common/com/module_lock.h"
#include "common/guard.h"

namespace kv {

template <class Derived, class First, class... Rest>
class ComObject : public First, public Rest... {
public:
    ComObject() noexcept : ComObject(nullptr) {}
    explicit ComObject(IUnknown* outer) noexcept : inner_(*this), outer_(outer) { LockModule(); }
    virtual ~ComObject() { UnlockModule(); }
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        return outer_ != nullptr ? outer_->QueryInterface(riid, ppv) : InternalQueryInterface(riid, ppv);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return outer_ != nullptr ? outer_->AddRef() : InternalAddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return outer_ != nullptr ? outer_->Release() : InternalRelease(); }

    // The object's own IUnknown: the first interface, or, when aggregated,
    // the inner IUnknown that only the outer object holds.
    IUnknown* NonDelegatingUnknown() noexcept {
        return outer_ != nullptr ? static_cast<IUnknown*>(&inner_) : static_cast<IUnknown*>(static_cast<First*>(this));
    }
    bool Aggregated() const noexcept { return outer_ != nullptr; }

    // Hooks of the creation sequence: after construction (a failure deletes
    // the object again) and before destruction.
    virtual HRESULT FinalConstruct() { return S_OK; }
    virtual void FinalRelease() {}

    // The object's own count, whatever the outer object does.
    ULONG InternalAddRef() noexcept { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
    ULONG InternalRelease() noexcept {
        const LONG n = InterlockedDecrement(&refs_);
        if (n == 0) {
            refs_ = RELEASING;
            Guarded([this] { FinalRelease(); });
            delete this;
        }
        return static_cast<ULONG>(n);
    }

protected:
    // Interfaces not in the list (a base of a listed one, say): S_OK and the
    // pointer, without adding a reference; E_NOINTERFACE otherwise.
    virtual HRESULT QueryMore(REFIID, void**) { return E_NOINTERFACE; }

private:
    static constexpr LONG RELEASING = LONG_MAX / 2;

    // The non-delegating IUnknown of an aggregated object.
    class Inner final : public IUnknown {
    public:
        explicit Inner(ComObject& owner) noexcept : owner_(owner) {}
        STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
            return owner_.InternalQueryInterface(riid, ppv);
        }
        STDMETHODIMP_(ULONG) AddRef() override { return owner_.InternalAddRef(); }
        STDMETHODIMP_(ULONG) Release() override { return owner_.InternalRelease(); }

    private:
        ComObject& owner_;
    };

    HRESULT InternalQueryInterface(REFIID riid, void** ppv) {
        if (ppv == nullptr) return E_POINTER;
        *ppv = nullptr;
        if (riid == __uuidof(IUnknown)) {
            *ppv = NonDelegatingUnknown();
            InternalAddRef();
            return S_OK;
        }
        if (!(Match<First>(riid, ppv) || ... || Match<Rest>(riid, ppv))) {
            void* other = nullptr;
            if (QueryMore(riid, &other) != S_OK || other == nullptr) return E_NOINTERFACE;
            *ppv = other;
        }
        AddRef();  // a listed interface counts on the controlling IUnknown
        return S_OK;
    }

    template <class I>
    bool Match(REFIID riid, void** ppv) {
        if (riid != __uuidof(I)) return false;
        *ppv = static_cast<I*>(this);
        return true;
    }

    Inner inner_;
    IUnknown* outer_;         // not counted: the outer object owns this one
    volatile LONG refs_ = 1;  // the creator's reference
};

// Makes an object of T, runs its FinalConstruct and queries riid from it; the
// creator's reference is dropped, so a failure deletes the object again.
template <class T, class... Args>
HRESULT CreateComObject(REFIID riid, void** ppv, Args&&... args) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    T* object = new (std::nothrow) T(std::forward<Args>(args)...);
    if (object == nullptr) return E_OUTOFMEMORY;
    HRESULT hr = object->FinalConstruct();
    if (SUCCEEDED(hr)) hr = object->QueryInterface(riid, ppv);
    object->InternalRelease();
    return hr;
}

// The same for a class that can be aggregated: T(outer, args...). With an
// outer object only IUnknown can be asked for, and the caller receives the
// inner IUnknown.
template <class T, class... Args>
HRESULT CreateAggregatableComObject(IUnknown* outer, REFIID riid, void** ppv, Args&&... args) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (outer != nullptr && riid != __uuidof(IUnknown)) return E_NOINTERFACE;
    T* object = new (std::nothrow) T(outer, std::forward<Args>(args)...);
    if (object == nullptr) return E_OUTOFMEMORY;
    HRESULT hr = object->FinalConstruct();
    if (SUCCEEDED(hr)) hr = object->NonDelegatingUnknown()->QueryInterface(riid, ppv);
    object->InternalRelease();
    return hr;
}

}  // namespace kv
