// PPC_REGISTER, the same in every provider: fill a ProviderInfo on the stack
// and hand it to the host's callback once.
#pragma once
#include <windows.h>

#include "protocol/provider.h"

namespace kv {

inline int32_t RegisterWithHost(HostRegisterProc proc, int32_t cookie, const KvGuid& providerId, int32_t itemCount,
                                HMODULE module, const char* name) {
    if (proc == nullptr) return 0;  // nothing to call
    ProviderInfo info = {};
    info.ProviderId = providerId;
    info.ItemCount = itemCount;
    info.Icon = LoadIconA(module, "#101");  // shared icon, stored also when 0
    info.Reserved1 = 0;
    info.Name = name;
    info.Reserved2 = 0;
    proc(cookie, &info);
    return 0;
}

}  // namespace kv
