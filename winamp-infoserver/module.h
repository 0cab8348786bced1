// The plug-in library's module instance, kept by its entry point.
#pragma once
#include <windows.h>

namespace kv {

HINSTANCE ModuleInstance();

}  // namespace kv
