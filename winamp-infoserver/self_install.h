// The plug-in's own installer: copies this library into Winamp's plug-in
// folder, updates an older copy there or removes it, closing a running Winamp
// first and starting it again afterwards. Behind the install exports.
#pragma once
#include <cstdint>

namespace kv {

int32_t RegisterPlugin(uint32_t flags);
int32_t UnregisterPlugin(uint32_t flags);

}  // namespace kv
