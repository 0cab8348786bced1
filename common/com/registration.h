// Registration of a COM server as a table of rows written in one loop, and
// its removal as a list of keys. "{CLSID}" in a key or text and "{MODULE}" in
// a text are filled in from the context.
#pragma once
#include <windows.h>

#include <cstddef>
#include <string>

namespace kv {

struct RegistryRow {
    HKEY Root;
    const wchar_t* Key;
    const wchar_t* Name;  // nullptr: the key's default value
    DWORD Type;           // REG_SZ, REG_DWORD, or REG_NONE to create the key alone
    const wchar_t* Text;  // REG_SZ data
    DWORD Number;         // REG_DWORD data
};

struct RegistryKeyPath {
    HKEY Root;
    const wchar_t* Key;
};

struct RegistryValuePath {
    HKEY Root;
    const wchar_t* Key;
    const wchar_t* Name;  // nullptr: the key's default value
};

struct RegistryContext {
    std::wstring Clsid;       // "{...}"
    std::wstring ModulePath;  // the server's own file
    REGSAM View = 0;          // KEY_WOW64_64KEY, KEY_WOW64_32KEY or 0
};

// "{CLSID}" and "{MODULE}" replaced (in keys, value names and texts).
std::wstring ExpandRegistryText(const wchar_t* text, const RegistryContext& context);

// Writes every row; stops at the first failure and returns it.
HRESULT WriteRegistryRows(const RegistryRow* rows, std::size_t count, const RegistryContext& context);

// Deletes each key with its subkeys; a key that is not there counts as deleted.
// Returns the first failure after trying all of them.
HRESULT DeleteRegistryKeys(const RegistryKeyPath* keys, std::size_t count, const RegistryContext& context);

// Deletes each value, leaving its key; a value or key that is not there
// counts as deleted. Returns the first failure after trying all of them.
HRESULT DeleteRegistryValues(const RegistryValuePath* values, std::size_t count, const RegistryContext& context);

template <std::size_t N>
HRESULT WriteRegistryRows(const RegistryRow (&rows)[N], const RegistryContext& context) {
    return WriteRegistryRows(rows, N, context);
}
template <std::size_t N>
HRESULT DeleteRegistryKeys(const RegistryKeyPath (&keys)[N], const RegistryContext& context) {
    return DeleteRegistryKeys(keys, N, context);
}

template <std::size_t N>
HRESULT DeleteRegistryValues(const RegistryValuePath (&values)[N], const RegistryContext& context) {
    return DeleteRegistryValues(values, N, context);
}

// "{xxxxxxxx-xxxx-...}" of a class id.
std::wstring GuidText(REFGUID guid);

// The full path of a module, at any length; empty when it cannot be had.
std::wstring ModuleFileName(HMODULE module);

}  // namespace kv
