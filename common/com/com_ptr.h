// ComPtr<T>: one owned reference to a COM interface; move-only.
#pragma once
#include <unknwn.h>

#include <utility>

namespace kv {

template <class T>
class ComPtr {
public:
    ComPtr() noexcept = default;
    ComPtr(std::nullptr_t) noexcept {}
    // Takes over a reference the caller already owns.
    static ComPtr Attach(T* p) noexcept {
        ComPtr c;
        c.p_ = p;
        return c;
    }
    // Adds a reference of its own.
    static ComPtr Copy(T* p) noexcept {
        if (p != nullptr) p->AddRef();
        return Attach(p);
    }
    ~ComPtr() { reset(); }
    ComPtr(ComPtr&& other) noexcept : p_(other.detach()) {}
    ComPtr& operator=(ComPtr&& other) noexcept {
        if (this != &other) {
            T* p = other.detach();
            reset();
            p_ = p;
        }
        return *this;
    }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;

    T* get() const noexcept { return p_; }
    T* operator->() const noexcept { return p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }

    // Releases the reference; the member is cleared before Release runs,
    // so code re-entered from the release sees an empty pointer.
    void reset() noexcept {
        T* p = p_;
        p_ = nullptr;
        if (p != nullptr) p->Release();
    }
    T* detach() noexcept {
        T* p = p_;
        p_ = nullptr;
        return p;
    }
    // Releases first, then hands out the slot for an out-parameter.
    T** put() noexcept {
        reset();
        return &p_;
    }
    void** put_void() noexcept { return reinterpret_cast<void**>(put()); }

    // Queries another interface of the same object.
    template <class U>
    HRESULT As(ComPtr<U>& out) const noexcept {
        if (p_ == nullptr) {
            out.reset();
            return E_POINTER;
        }
        return p_->QueryInterface(__uuidof(U), out.put_void());
    }

private:
    T* p_ = nullptr;
};

}  // namespace kv
