/*
 * Holds the instance handle and a count of ModuleCall frames, raised and lowered by their
 * constructors and destructors; ModuleBusy reports whether that count is above zero.
 */
#include "common/module.h"

namespace kv {
namespace {

HINSTANCE g_module = nullptr;
volatile LONG g_activeCalls = 0;

}  // namespace

HINSTANCE ModuleInstance() { return g_module; }
void SetModuleInstance(HINSTANCE instance) { g_module = instance; }

ModuleCall::ModuleCall() { InterlockedIncrement(&g_activeCalls); }
ModuleCall::~ModuleCall() { InterlockedDecrement(&g_activeCalls); }

bool ModuleBusy() { return g_activeCalls > 0; }

// The module is found from this function's own address, so pinning works even before
// SetModuleInstance has run.
void PinModule() {
    HMODULE self;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCSTR>(&PinModule), &self);
}

}  // namespace kv
