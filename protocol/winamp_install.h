// Winamp's install folder: the default value of HKEY_CURRENT_USER
// "SOFTWARE\Winamp", ending in a backslash. Shared by the info server's
// install check and the Winamp provider. The helpers below are pure; only
// ReadWinampInstallDir (winamp_install.cpp) touches the registry.
#pragma once
#include <cstddef>
#include <cstring>
#include <string>

namespace kv {

constexpr const char WINAMP_REGISTRY_KEY[] = "SOFTWARE\\Winamp";
constexpr const char WINAMP_PROGRAM[] = "winamp.exe";
constexpr const char WINAMP_PLUGIN_FOLDER[] = "plugins\\";
constexpr const char WINAMP_WINDOW_CLASS[] = "Winamp v1.x";

// Longest default value taken; a longer one counts as no value.
constexpr std::size_t WINAMP_DIR_VALUE_MAX = 32768;

// The folder from the raw bytes of the registry value: the text up to the
// first NUL or the end of the bytes, with a backslash appended unless it
// already ends in one. A value with no characters gives the empty text
// (not a lone backslash, which would name the current drive's root).
inline std::string InstallDirFromValue(const char* bytes, std::size_t size) {
    if (bytes == nullptr) return std::string();
    const void* nul = std::memchr(bytes, 0, size);
    std::size_t n = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - bytes) : size;
    std::string dir(bytes, n);
    if (!dir.empty() && dir.back() != '\\') dir += '\\';
    return dir;
}

// True for a fully qualified folder: "X:\..." or a UNC path "\\server\...".
// Empty, drive-relative ("C:foo") and relative folders are not.
inline bool IsAbsoluteFolder(const std::string& dir) {
    if (dir.size() >= 3 && dir[1] == ':' && (dir[2] == '\\' || dir[2] == '/')) {
        const char d = dir[0];
        return (d >= 'A' && d <= 'Z') || (d >= 'a' && d <= 'z');
    }
    return dir.size() >= 3 && dir[0] == '\\' && dir[1] == '\\' && dir[2] != '\\';
}

// A file of that name exists; a folder does not count. No wildcards: the
// folder comes from the registry.
bool FileExists(const std::string& path);

// Winamp's install folder ending in a backslash, or empty when the key or
// its default value cannot be read. Keeps no state.
std::string ReadWinampInstallDir();

}  // namespace kv
