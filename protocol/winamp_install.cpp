/*
 * Asks the registry for the size first and then for the bytes, and leaves cutting them into a
 * folder to InstallDirFromValue.
 */
#include "protocol/winamp_install.h"

#include <windows.h>

#include <vector>

#include "common/handle.h"

namespace kv {

bool FileExists(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::string ReadWinampInstallDir() {
    UniqueRegKey key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, WINAMP_REGISTRY_KEY, 0, KEY_READ, key.put()) != ERROR_SUCCESS)
        return std::string();
    DWORD size = 0;
    RegQueryValueExA(key.get(), nullptr, nullptr, nullptr, nullptr, &size);
    if (size > WINAMP_DIR_VALUE_MAX) return std::string();
    // One byte more than asked for, always NUL: the text ends inside the buffer.
    std::vector<char> buffer(static_cast<std::size_t>(size) + 1, '\0');
    // In goes the room offered, out comes the count stored; a value that has grown since the size
    // query fails with ERROR_MORE_DATA and counts as none.
    DWORD read = size;
    if (RegQueryValueExA(key.get(), nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer.data()), &read) !=
        ERROR_SUCCESS)
        return std::string();
    if (read > size) read = size;
    return InstallDirFromValue(buffer.data(), read);
}

}  // namespace kv
