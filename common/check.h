// One-line early returns for HRESULT and Win32 failures.
#pragma once
#include <windows.h>

namespace kv {

// The last Win32 error as an HRESULT; E_FAIL when the call set none.
inline HRESULT LastErrorHr() noexcept {
    const DWORD e = GetLastError();
    return e == ERROR_SUCCESS ? E_FAIL : HRESULT_FROM_WIN32(e);
}

// A Win32 error code (LSTATUS) as an HRESULT.
inline HRESULT Win32Hr(LONG error) noexcept { return HRESULT_FROM_WIN32(static_cast<DWORD>(error)); }

}  // namespace kv

// Returns the HRESULT of expr when it failed.
#define KV_RETURN_IF_FAILED(expr)          \
    do {                                   \
        const HRESULT kv_hr_ = (expr);     \
        if (FAILED(kv_hr_)) return kv_hr_; \
    } while (0)

// Returns hr when cond holds.
#define KV_RETURN_HR_IF(hr, cond) \
    do {                          \
        if (cond) return (hr);    \
    } while (0)

// Returns the last Win32 error as an HRESULT when cond holds (right after the failed call).
#define KV_RETURN_LAST_ERROR_IF(cond)         \
    do {                                      \
        if (cond) return ::kv::LastErrorHr(); \
    } while (0)

// Returns a Win32 error code (a registry call's LSTATUS, say) as an HRESULT when it is not ERROR_SUCCESS.
#define KV_RETURN_IF_WIN32_ERROR(expr)                               \
    do {                                                             \
        const LONG kv_err_ = (expr);                                 \
        if (kv_err_ != ERROR_SUCCESS) return ::kv::Win32Hr(kv_err_); \
    } while (0)
