// The library's module: its instance handle, kept by the entry point, and
// what keeps the code loaded while a caller may still return into it.
#pragma once
#include <windows.h>

namespace kv {

HINSTANCE ModuleInstance();
void SetModuleInstance(HINSTANCE instance);

// Marks a frame of this library that calls out to code that may unload it
// (a window procedure of the host program, a modal loop, a send to another process).
class ModuleCall {
public:
    ModuleCall();
    ~ModuleCall();
    ModuleCall(const ModuleCall&) = delete;
    ModuleCall& operator=(const ModuleCall&) = delete;
};

// True while a ModuleCall frame is on the stack.
bool ModuleBusy();

// Keeps the library loaded until the process ends.
void PinModule();

}  // namespace kv
