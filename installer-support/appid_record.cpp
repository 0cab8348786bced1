#include "installer-support/appid_record.h"

#include <rpc.h>

#include <cstring>

#include "common/handle.h"
#include "installer-support/install_texts.h"

namespace kv::install {
namespace {

// "Set" stays once made: a new UUID only when no value reads into 16 bytes.
void EnsureSetValue(HKEY key) {
    BYTE set[16];
    DWORD size = sizeof set;
    if (RegQueryValueExA(key, "Set", nullptr, nullptr, set, &size) == ERROR_SUCCESS) return;
    UUID uuid;
    static_assert(sizeof uuid == sizeof set, "a UUID record is 16 bytes");
    if (UuidCreate(&uuid) != RPC_S_OK) return;
    std::memcpy(set, &uuid, sizeof set);
    RegSetValueExA(key, "Set", 0, REG_BINARY, set, sizeof set);
}

}  // namespace

void WriteAppIdRecord(const SetupCallbackTable& table) {
    const char* guid = table.GetSetupVariable("<APPCLASSGUID>");
    if (guid == nullptr) return;
    const auto path = AppIdKeyPath(guid);
    if (!path) return;
    UniqueRegKey key;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, path->c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                        key.put(), nullptr) != ERROR_SUCCESS)
        return;
    EnsureSetValue(key.get());
    // Both texts are asked for before either is written, name first.
    const char* name = table.GetSetupVariable("<APPNAME>");
    const char* company = table.GetSetupVariable("<COMPANYNAME>");
    // Each value is written whether or not the one before was.
    for (const TextValue& v : AppIdTextValues(name, company))
        RegSetValueExA(key.get(), v.Name, 0, REG_SZ, reinterpret_cast<const BYTE*>(v.Text.c_str()),
                       static_cast<DWORD>(v.Text.size() + 1));
}

}  // namespace kv::install
