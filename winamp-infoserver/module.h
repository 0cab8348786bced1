// The plug-in library's module: its instance handle, kept by the entry point,
// and what keeps the code loaded while Winamp may still return into it.
#pragma once
#include <windows.h>

namespace kv {

HINSTANCE ModuleInstance();
void SetModuleInstance(HINSTANCE instance);

// Marks a frame of this library that calls out to code that may unload it
// (Winamp's window procedure, a modal message loop, a send to another process).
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
