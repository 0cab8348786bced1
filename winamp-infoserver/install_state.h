// The install state check: where Winamp is installed, whether its plug-in
// folder holds a copy of this library and of which version, and whether
// Winamp runs and plays. Runs in whatever process calls the install exports.
#pragma once
#include <cstdint>
#include <string>

namespace kv {

// The state bits (install_logic.h). Refreshes WinampInstallDir and
// OwnModulePath, which hold this call's findings when it returns.
int32_t CheckInstallState();

// Winamp's install folder ending in a backslash, or empty (last check).
const std::string& WinampInstallDir();

// The full path of this library's own file, or empty until a check found it.
const std::string& OwnModulePath();

// The four numbers of a file's version; each output may be null. False, with
// the given outputs 0, when the file has no usable fixed version record.
bool GetFileVersionNumbers(const std::string& path, int32_t* major, int32_t* minor, int32_t* release, int32_t* build);

}  // namespace kv
