/*
 * Writes and removes a server's registry entries from tables. Each key, value name and text first
 * passes through ExpandRegistryText, so the same table paths work for writing and for removal as
 * long as the context is the same. Writing gives up at the first error, while the two delete
 * functions carry on past errors and remember the first. GuidText and ModuleFileName produce the
 * strings a context is filled with.
 */
#include "common/com/registration.h"

#include <objbase.h>

#include "common/check.h"
#include "common/handle.h"

namespace kv {
namespace {

// The search resumes behind the inserted text, so a replacement that itself contains the token is
// not expanded again and the loop ends.
void ReplaceAll(std::wstring& s, const wchar_t* what, const std::wstring& with) {
    const std::wstring w(what);
    for (std::size_t at = s.find(w); at != std::wstring::npos; at = s.find(w, at + with.size()))
        s.replace(at, w.size(), with);
}

}  // namespace

std::wstring ExpandRegistryText(const wchar_t* text, const RegistryContext& context) {
    // A null text becomes an empty string; callers for which null has its own meaning must test
    // the original pointer, as valueName does below.
    std::wstring s(text != nullptr ? text : L"");
    ReplaceAll(s, L"{CLSID}", context.Clsid);
    ReplaceAll(s, L"{MODULE}", context.ModulePath);
    return s;
}

// Rows written before a failure stay in the registry; nothing is rolled back here.
HRESULT WriteRegistryRows(const RegistryRow* rows, std::size_t count, const RegistryContext& context) {
    for (std::size_t i = 0; i < count; ++i) {
        const RegistryRow& row = rows[i];
        UniqueRegKey key;
        const std::wstring path = ExpandRegistryText(row.Key, context);
        const std::wstring name = ExpandRegistryText(row.Name, context);
        const wchar_t* valueName = row.Name != nullptr ? name.c_str() : nullptr;
        KV_RETURN_IF_WIN32_ERROR(RegCreateKeyExW(row.Root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                                 KEY_SET_VALUE | context.View, nullptr, key.put(), nullptr));
        if (row.Type == REG_SZ) {
            const std::wstring data = ExpandRegistryText(row.Text, context);
            // The size is in bytes and includes the terminating null: "Probe" takes (5 + 1) * 2 =
            // 12.
            KV_RETURN_IF_WIN32_ERROR(RegSetValueExW(key.get(), valueName, 0, REG_SZ,
                                                    reinterpret_cast<const BYTE*>(data.c_str()),
                                                    static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t))));
        } else if (row.Type == REG_DWORD) {
            KV_RETURN_IF_WIN32_ERROR(RegSetValueExW(key.get(), valueName, 0, REG_DWORD,
                                                    reinterpret_cast<const BYTE*>(&row.Number), sizeof row.Number));
        }
    }
    return S_OK;
}

HRESULT DeleteRegistryKeys(const RegistryKeyPath* keys, std::size_t count, const RegistryContext& context) {
    HRESULT first = S_OK;
    for (std::size_t i = 0; i < count; ++i) {
        const std::wstring path = ExpandRegistryText(keys[i].Key, context);
        // Splits at the last backslash, because the tree is deleted by name from its parent:
        // "Software\A\B" opens "Software\A" and deletes "B". Without a backslash the parent path
        // is empty and the root itself is opened.
        const std::size_t cut = path.rfind(L'\\');
        const std::wstring parentPath = cut == std::wstring::npos ? std::wstring() : path.substr(0, cut);
        const std::wstring name = cut == std::wstring::npos ? path : path.substr(cut + 1);
        UniqueRegKey parent;
        LONG e = RegOpenKeyExW(keys[i].Root, parentPath.c_str(), 0, KEY_ALL_ACCESS | context.View, parent.put());
        if (e == ERROR_SUCCESS) e = RegDeleteTreeW(parent.get(), name.c_str());
        // Not found can come from the open (no parent) or from the delete (no such key); both mean
        // there is nothing left to remove.
        if (e == ERROR_SUCCESS || e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) continue;
        if (first == S_OK) first = Win32Hr(e);
    }
    return first;
}

HRESULT DeleteRegistryValues(const RegistryValuePath* values, std::size_t count, const RegistryContext& context) {
    HRESULT first = S_OK;
    for (std::size_t i = 0; i < count; ++i) {
        const std::wstring path = ExpandRegistryText(values[i].Key, context);
        const std::wstring name = ExpandRegistryText(values[i].Name, context);
        UniqueRegKey key;
        LONG e = RegOpenKeyExW(values[i].Root, path.c_str(), 0, KEY_SET_VALUE | context.View, key.put());
        if (e == ERROR_SUCCESS) e = RegDeleteValueW(key.get(), values[i].Name != nullptr ? name.c_str() : nullptr);
        if (e == ERROR_SUCCESS || e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) continue;
        if (first == S_OK) first = Win32Hr(e);
    }
    return first;
}

std::wstring GuidText(REFGUID guid) {
    // The braced form has 38 characters, 39 with its terminator, so 40 is enough.
    wchar_t text[40] = {};
    StringFromGUID2(guid, text, 40);
    return text;
}

std::wstring ModuleFileName(HMODULE module) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(module, &path[0], static_cast<DWORD>(path.size()));
        if (n == 0) return std::wstring();
        // A truncated result returns the full buffer size, so only a smaller n proves that the
        // path is complete. The buffer doubles from 260 through 520 and 1040 up to 33280; a path
        // that does not fit there gives an empty string.
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        if (path.size() >= 32768) return std::wstring();
        path.resize(path.size() * 2);
    }
}

}  // namespace kv
