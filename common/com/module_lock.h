// The module lock count of a COM server: 0 at load, moved only by
// interlocked +1/-1. Live objects, class-factory references held outside and
// LockServer locks each hold one; DllCanUnloadNow answers from it.
#pragma once
#include <windows.h>

namespace kv {

void LockModule() noexcept;
void UnlockModule() noexcept;
LONG ModuleLockCount() noexcept;

// S_OK at 0, S_FALSE otherwise.
inline HRESULT CanUnloadNow() noexcept { return ModuleLockCount() == 0 ? S_OK : S_FALSE; }

}  // namespace kv
