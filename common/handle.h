// Owners for Windows handles: one move-only template and an alias per handle
// kind, a scoped SelectObject and a scope-exit helper. Every handle the
// libraries, stand-ins and tests open is held by one of these.
#pragma once
#include <windows.h>

#include <utility>

namespace kv {

// Owns one handle of a kind described by Traits:
//   using Type = ...;                  the handle type
//   static Type Invalid();             the value that owns nothing
//   static void Close(Type) noexcept;  frees a valid handle
template <class Traits>
class UniqueAny {
public:
    using Type = typename Traits::Type;

    UniqueAny() noexcept : h_(Traits::Invalid()) {}
    explicit UniqueAny(Type h) noexcept : h_(h) {}
    ~UniqueAny() { reset(); }
    UniqueAny(UniqueAny&& other) noexcept : h_(other.release()) {}
    UniqueAny& operator=(UniqueAny&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueAny(const UniqueAny&) = delete;
    UniqueAny& operator=(const UniqueAny&) = delete;

    Type get() const noexcept { return h_; }
    explicit operator bool() const noexcept { return h_ != Traits::Invalid(); }

    // Frees the handle held and takes h.
    void reset(Type h = Traits::Invalid()) noexcept {
        Type old = h_;
        h_ = h;
        if (old != Traits::Invalid()) Traits::Close(old);
    }
    // Gives the handle up without freeing it.
    Type release() noexcept {
        Type h = h_;
        h_ = Traits::Invalid();
        return h;
    }
    // Frees the handle held and hands out its slot for an out-parameter.
    Type* put() noexcept {
        reset();
        return &h_;
    }

private:
    Type h_;
};

namespace handle_traits {

// A handle for which null means none, freed by Free.
template <class T, auto Free>
struct NullInvalid {
    using Type = T;
    static Type Invalid() noexcept { return nullptr; }
    static void Close(Type h) noexcept { Free(h); }
};

// A handle for which INVALID_HANDLE_VALUE means none (CreateFile, FindFirstFile).
template <auto Free>
struct InvalidValue {
    using Type = HANDLE;
    static Type Invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static void Close(Type h) noexcept { Free(h); }
};

}  // namespace handle_traits

// Events, mappings, processes, threads.
using UniqueHandle = UniqueAny<handle_traits::NullInvalid<HANDLE, CloseHandle>>;
using UniqueFile = UniqueAny<handle_traits::InvalidValue<CloseHandle>>;
using UniqueFind = UniqueAny<handle_traits::InvalidValue<FindClose>>;
using UniqueRegKey = UniqueAny<handle_traits::NullInvalid<HKEY, RegCloseKey>>;
using UniqueModule = UniqueAny<handle_traits::NullInvalid<HMODULE, FreeLibrary>>;
// CreateCompatibleDC / CreateDC.
using UniqueDC = UniqueAny<handle_traits::NullInvalid<HDC, DeleteDC>>;
template <class T = HGDIOBJ>
using UniqueGdi = UniqueAny<handle_traits::NullInvalid<T, DeleteObject>>;
using UniqueBitmap = UniqueGdi<HBITMAP>;
// LocalAlloc, and buffers the system allocates that way (FormatMessage).
using UniqueLocal = UniqueAny<handle_traits::NullInvalid<HLOCAL, LocalFree>>;
using UniqueMappedView = UniqueAny<handle_traits::NullInvalid<void*, UnmapViewOfFile>>;
using UniqueWindow = UniqueAny<handle_traits::NullInvalid<HWND, DestroyWindow>>;

// A DC of a window (GetDC), released with its window.
class WindowDC {
public:
    explicit WindowDC(HWND wnd) noexcept : wnd_(wnd), dc_(GetDC(wnd)) {}
    ~WindowDC() {
        if (dc_ != nullptr) ReleaseDC(wnd_, dc_);
    }
    WindowDC(const WindowDC&) = delete;
    WindowDC& operator=(const WindowDC&) = delete;
    HDC get() const noexcept { return dc_; }
    explicit operator bool() const noexcept { return dc_ != nullptr; }

private:
    HWND wnd_;
    HDC dc_;
};

// Selects an object into a DC for the scope and selects the previous one back.
class SelectedObject {
public:
    SelectedObject(HDC dc, HGDIOBJ object) noexcept
        : dc_(dc), old_(dc != nullptr && object != nullptr ? SelectObject(dc, object) : nullptr) {}
    ~SelectedObject() {
        if (old_ != nullptr && old_ != HGDI_ERROR) SelectObject(dc_, old_);
    }
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;
    explicit operator bool() const noexcept { return old_ != nullptr && old_ != HGDI_ERROR; }

private:
    HDC dc_;
    HGDIOBJ old_;
};

// Runs a function when the scope ends, unless dismissed.
template <class F>
class ScopeExit {
public:
    explicit ScopeExit(F f) noexcept : f_(std::move(f)) {}
    ~ScopeExit() {
        if (armed_) f_();
    }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;
    void Dismiss() noexcept { armed_ = false; }

private:
    F f_;
    bool armed_ = true;
};

template <class F>
ScopeExit<F> OnScopeExit(F f) noexcept {
    return ScopeExit<F>(std::move(f));
}

}  // namespace kv
