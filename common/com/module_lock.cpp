/*
 * Holds the single counter behind the module lock, moved atomically so that threads need no other
 * synchronization.
 */
#include "common/com/module_lock.h"

namespace kv {
namespace {

volatile LONG g_locks = 0;

}  // namespace

void LockModule() noexcept { InterlockedIncrement(&g_locks); }
void UnlockModule() noexcept { InterlockedDecrement(&g_locks); }
// Swapping 0 for 0 leaves the value unchanged and serves as an atomic read.
LONG ModuleLockCount() noexcept { return InterlockedCompareExchange(&g_locks, 0, 0); }

}  // namespace kv
