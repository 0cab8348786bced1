// Replaces one imported function of a loaded module for the lifetime of the
// object, by rewriting the module's import address table: a test stands in
// for a platform function the library calls (to see the handles it makes or
// the texts it writes). The original is put back on destruction.
#pragma once
#include <windows.h>

#include <cstring>

namespace kvtest {

class ImportHook {
public:
    ImportHook(HMODULE module, const char* dll, const char* function, const void* replacement) {
        slot_ = FindSlot(module, dll, function);
        if (slot_ == nullptr) return;
        original_ = reinterpret_cast<void*>(*slot_);
        Write(reinterpret_cast<ULONG_PTR>(replacement));
    }
    ~ImportHook() {
        if (slot_ != nullptr) Write(reinterpret_cast<ULONG_PTR>(original_));
    }
    ImportHook(const ImportHook&) = delete;
    ImportHook& operator=(const ImportHook&) = delete;

    bool Installed() const { return slot_ != nullptr; }
    void* Original() const { return original_; }

private:
    static ULONG_PTR* FindSlot(HMODULE module, const char* dll, const char* function) {
        if (module == nullptr) return nullptr;
        auto* base = reinterpret_cast<BYTE*>(module);
        auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
        auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
        const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        if (dir.VirtualAddress == 0) return nullptr;
        for (auto* desc = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); desc->Name != 0;
             ++desc) {
            if (lstrcmpiA(reinterpret_cast<const char*>(base + desc->Name), dll) != 0) continue;
            if (desc->OriginalFirstThunk == 0) continue;
            auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + desc->OriginalFirstThunk);
            auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + desc->FirstThunk);
            for (; names->u1.AddressOfData != 0; ++names, ++slots) {
                if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
                auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
                if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) == 0)
                    return reinterpret_cast<ULONG_PTR*>(&slots->u1.Function);
            }
        }
        return nullptr;
    }
    void Write(ULONG_PTR value) {
        DWORD old = 0;
        VirtualProtect(slot_, sizeof *slot_, PAGE_READWRITE, &old);
        *slot_ = value;
        VirtualProtect(slot_, sizeof *slot_, old, &old);
    }

    ULONG_PTR* slot_ = nullptr;
    void* original_ = nullptr;
};

}  // namespace kvtest
