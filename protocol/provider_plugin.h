// The provider plug-in entry, the same in every provider: ProviderPluginProc's
// body answers the item commands from the provider's table, keeps the host's
// cookie, registers with the host and hands the rest to the provider's own
// hooks. The export itself runs it through an entry guard: an exception
// cannot cross back into the host.
#pragma once
#include <windows.h>

#include "common/guard.h"
#include "common/module.h"
#include "protocol/provider.h"

namespace kv {

// What one provider adds; a null hook answers as shown.
struct ProviderHooks {
    void (*Attach)();                     // PPC_ATTACH, after the cookie is kept
    void (*Detach)();                     // PPC_DETACH, before the cookie is cleared
    int32_t (*Update)(int32_t argument);  // PPC_UPDATE (null: 1)
    int32_t (*Check)();                   // PPC_CHECK (null: 0)
};

// PPC_REGISTER: fills a ProviderInfo on the stack and hands it to the host's
// callback once. The icon is the module's shared icon 101, stored also when 0.
inline int32_t RegisterWithHost(HostRegisterProc proc, int32_t cookie, const KvGuid& providerId, int32_t itemCount,
                                HMODULE module, const char* name) {
    if (proc == nullptr) return 0;  // nothing to call
    ProviderInfo info = {};
    info.ProviderId = providerId;
    info.ItemCount = itemCount;
    info.Icon = LoadIconA(module, "#101");
    info.Reserved1 = 0;
    info.Name = name;
    info.Reserved2 = 0;
    proc(cookie, &info);
    return 0;
}

template <std::size_t NameSize, std::size_t Count>
class ProviderPlugin {
public:
    constexpr ProviderPlugin(ProviderItem<NameSize> (&items)[Count], const KvGuid& id, const char* name,
                             ProviderHooks hooks)
        : items_(items), id_(id), name_(name), hooks_(hooks) {}

    // The body of ProviderPluginProc: 0 when anything below throws.
    int32_t Call(int32_t command, int32_t argument, void* pointer) noexcept {
        return Guarded<int32_t>(0, [&] { return Dispatch(command, argument, pointer); });
    }

private:
    int32_t Dispatch(int32_t command, int32_t argument, void* pointer) {
        int32_t result = 0;
        if (ServeItemCommand(items_, command, pointer, &result)) return result;
        switch (command) {
        case PPC_ATTACH:
            cookie_ = argument;
            if (hooks_.Attach != nullptr) hooks_.Attach();
            return 0;
        case PPC_DETACH:
            if (hooks_.Detach != nullptr) hooks_.Detach();
            cookie_ = 0;
            return 0;
        case PPC_UPDATE:
            return hooks_.Update != nullptr ? hooks_.Update(argument) : 1;
        case PPC_CHECK:
            return hooks_.Check != nullptr ? hooks_.Check() : 0;
        case PPC_REGISTER:
            return RegisterWithHost(reinterpret_cast<HostRegisterProc>(pointer), cookie_, id_,
                                    static_cast<int32_t>(Count), ModuleInstance(), name_);
        default:
            return 0;
        }
    }

    ProviderItem<NameSize> (&items_)[Count];
    KvGuid id_;
    const char* name_;
    ProviderHooks hooks_;
    int32_t cookie_ = 0;
};

}  // namespace kv
