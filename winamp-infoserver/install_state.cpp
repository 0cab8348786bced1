#include "winamp-infoserver/install_state.h"

#include <windows.h>

#include <cstring>

#include "common/handle.h"
#include "common/module.h"
#include "protocol/winamp_install.h"
#include "winamp-infoserver/install_logic.h"
#include "winamp-infoserver/winamp_api.h"

namespace kv {
namespace {

// Live while the library is loaded: empty at load, freed at unload.
std::string g_winampInstallDir;
std::string g_ownModulePath;

// Answers to the play-state request wait no longer than this.
constexpr UINT PLAY_STATE_TIMEOUT_MS = 5000;

// The path of this module's file, from its own instance handle (so a copy
// loaded under another file name finds itself too). A path that fills the
// buffer may be cut short and counts as none.
bool ReadOwnModulePath(std::string& path) {
    char buffer[1024];
    const DWORD n = GetModuleFileNameA(ModuleInstance(), buffer, sizeof buffer);
    if (n == 0 || n >= sizeof buffer) return false;
    path.assign(buffer, n);
    return true;
}

bool ReadVersion(const std::string& path, FileVersionNumbers& v) {
    return GetFileVersionNumbers(path, &v.Major, &v.Minor, &v.Release, &v.Build);
}

}  // namespace

const std::string& WinampInstallDir() { return g_winampInstallDir; }
const std::string& OwnModulePath() { return g_ownModulePath; }

bool GetFileVersionNumbers(const std::string& path, int32_t* major, int32_t* minor, int32_t* release, int32_t* build) {
    for (int32_t* out : {major, minor, release, build})
        if (out != nullptr) *out = 0;
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
    if (size == 0) return false;
    UniqueLocal block(LocalAlloc(LMEM_FIXED, size));
    if (!block) return false;
    if (!GetFileVersionInfoA(path.c_str(), 0, size, block.get())) return false;
    void* record = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(block.get(), "\\", &record, &length) || record == nullptr) return false;
    // The record must be whole, inside the block, and carry its signature.
    const char* begin = static_cast<const char*>(block.get());
    const char* at = static_cast<const char*>(record);
    if (length < sizeof(VS_FIXEDFILEINFO) || at < begin || at - begin > static_cast<ptrdiff_t>(size) ||
        size - static_cast<DWORD>(at - begin) < sizeof(VS_FIXEDFILEINFO))
        return false;
    VS_FIXEDFILEINFO info;
    std::memcpy(&info, at, sizeof info);
    if (info.dwSignature != VS_FFI_SIGNATURE) return false;
    const FileVersionNumbers v = VersionFromFixed(info.dwFileVersionMS, info.dwFileVersionLS);
    if (major != nullptr) *major = v.Major;
    if (minor != nullptr) *minor = v.Minor;
    if (release != nullptr) *release = v.Release;
    if (build != nullptr) *build = v.Build;
    return true;
}

int32_t CheckInstallState() {
    g_winampInstallDir.clear();
    std::string own;
    if (ReadOwnModulePath(own)) g_ownModulePath = own;
    g_winampInstallDir = ReadWinampInstallDir();

    InstallFindings found;
    // Only a fully qualified folder counts: nothing is looked for, copied or
    // started relative to the caller's current folder.
    const std::string& dir = g_winampInstallDir;
    found.WinampProgram = IsAbsoluteFolder(dir) && FileExists(dir + WINAMP_PROGRAM);
    if (found.WinampProgram) {
        const std::string copy = dir + WINAMP_PLUGIN_FOLDER + INSTALLED_COPY_CHECKED;
        found.CopyPresent = FileExists(copy);
        found.VersionsRead = found.CopyPresent && !g_ownModulePath.empty() && ReadVersion(g_ownModulePath, found.Own) &&
                             ReadVersion(copy, found.Installed);
    }
    if (HWND winamp = FindWindowA(WINAMP_WINDOW_CLASS, nullptr)) {
        found.WinampWindow = true;
        // A Winamp that does not answer in time counts as not playing.
        DWORD_PTR answer = 0;
        if (SendMessageTimeoutA(winamp, WM_USER, 0, winamp::REQ_PLAY_STATE, SMTO_ABORTIFHUNG, PLAY_STATE_TIMEOUT_MS,
                                &answer))
            found.PlayState = static_cast<int32_t>(answer);
    }
    return InstallStateOf(found);
}

}  // namespace kv
