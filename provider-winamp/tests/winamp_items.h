// kvWinamp's items read as the host reads them: by name, through the
// addresses PPC_SUBSCRIBE returns. Shared by the provider's Wine tests and
// any test that watches the values arrive from a real info server.
#pragma once
#include <windows.h>

#include <map>
#include <string>

#include "protocol/provider.h"

namespace kvwtest {

class WinampProvider {
public:
    WinampProvider() = default;
    WinampProvider(const WinampProvider&) = delete;
    WinampProvider& operator=(const WinampProvider&) = delete;
    ~WinampProvider() { Unload(); }

    bool Load(const std::string& path) {
        module_ = LoadLibraryA(path.c_str());
        if (!module_) return false;
        proc_ = reinterpret_cast<Proc>(reinterpret_cast<void*>(GetProcAddress(module_, "ProviderPluginProc")));
        return proc_ != nullptr;
    }
    void Unload() {
        if (attached_) Detach();
        if (module_) FreeLibrary(module_);
        module_ = nullptr;
        proc_ = nullptr;
        items_.clear();
    }
    HMODULE Module() const { return module_; }

    int32_t Call(int32_t command, int32_t argument = 0, void* pointer = nullptr) const {
        return proc_(command, argument, pointer);
    }
    int32_t Attach(int32_t cookie = 0x4B56) {
        attached_ = true;
        return Call(kv::PPC_ATTACH, cookie);
    }
    int32_t Detach() {
        attached_ = false;
        return Call(kv::PPC_DETACH);
    }
    int32_t Check() const { return Call(kv::PPC_CHECK); }

    struct Item {
        int32_t Id = 0, Type = 0;
        std::string Description;
        void* Value = nullptr;
    };
    // Lists the items with PPC_ITEMINFO and subscribes to each.
    bool Subscribe() {
        items_.clear();
        for (int32_t i = 0;; ++i) {
            kv::ProviderItemInfo p = {};
            p.Selector = i;
            if (Call(kv::PPC_ITEMINFO, 0, &p) != 1) break;
            kv::ProviderItemInfo s = {};
            s.Selector = p.ItemId;
            Item item;
            item.Id = p.ItemId;
            item.Type = p.ItemType;
            item.Description = p.Description;
            item.Value = reinterpret_cast<void*>(static_cast<intptr_t>(Call(kv::PPC_SUBSCRIBE, 0, &s)));
            if (!item.Value) return false;
            items_[p.Name] = item;
        }
        return !items_.empty();
    }
    const std::map<std::string, Item>& Items() const { return items_; }
    void* Address(const std::string& name) const {
        auto it = items_.find(name);
        return it == items_.end() ? nullptr : it->second.Value;
    }
    std::string Text(const std::string& name) const {
        const char* p = static_cast<const char*>(Address(name));
        return p ? std::string(p) : std::string("<no item>");
    }
    int32_t Int(const std::string& name) const {
        const int32_t* p = static_cast<const int32_t*>(Address(name));
        return p ? *p : INT32_MIN;
    }
    HBITMAP Bitmap(const std::string& name) const {
        HBITMAP const* p = static_cast<HBITMAP const*>(Address(name));
        return p ? *p : reinterpret_cast<HBITMAP>(-1);
    }

private:
    typedef int32_t(__stdcall* Proc)(int32_t, int32_t, void*);
    HMODULE module_ = nullptr;
    Proc proc_ = nullptr;
    bool attached_ = false;
    std::map<std::string, Item> items_;
};

}  // namespace kvwtest
