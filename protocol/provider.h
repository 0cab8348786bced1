// Provider plug-in contract: the commands the host sends to ProviderPluginProc,
// the item types, the byte-packed records that cross the boundary and the
// table-driven item lookups. No windows.h here: natively testable.
#pragma once
#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
#define KV_STDCALL __stdcall
#else
#define KV_STDCALL
#endif

namespace kv {

enum ProviderCommand : int32_t {
    PPC_ATTACH = 1,
    PPC_DETACH = 2,
    PPC_UPDATE = 3,
    PPC_CHECK = 4,
    PPC_REGISTER = 6,
    PPC_ITEMINFO = 7,
    PPC_SUBSCRIBE = 8,
    PPC_UNSUBSCRIBE = 9,
};

enum UpdateSubCode : int8_t {
    PPC_UPDATE_CHECK = 0,
    PPC_UPDATE_REFRESH = 1,
};

enum ItemType : uint16_t {
    ITEM_INTEGER = 1,
    ITEM_TEXT = 3,
    ITEM_SECONDS = 6,
    ITEM_BITMAP = 7,
    ITEM_PERCENT = 9,
};

// A GUID in its standard little-endian layout.
struct KvGuid {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
static_assert(sizeof(KvGuid) == 16, "GUID layout");

// {A8C7FC28-EAF1-0003-41B6-D39B1879C0B8}, the "KV_MODUL_TYPE_GUID" resource of every provider.
constexpr KvGuid GUID_PROVIDER_MODULE = {0xA8C7FC28, 0xEAF1, 0x0003, {0x41, 0xB6, 0xD3, 0x9B, 0x18, 0x79, 0xC0, 0xB8}};

#pragma pack(push, 1)
// Given to the host's register callback; lives on the provider's stack.
struct ProviderInfo {
    KvGuid ProviderId;
    int32_t ItemCount;
    void* Icon;  // HICON
    uint16_t Reserved1;
    const char* Name;
    uint32_t Reserved2;
};

// Owned by the host. A provider reads only Selector and writes only the
// fields marked out, only for PPC_ITEMINFO.
struct ProviderItemInfo {
    uint8_t HostReserved1[16];
    int32_t Selector;  // in: index (PPC_ITEMINFO) or id (PPC_SUBSCRIBE, PPC_UNSUBSCRIBE)
    int32_t ItemId;    // out
    int32_t ItemType;  // out
    uint8_t HostReserved2[4];
    uint16_t Reserved;        // out, 0
    const char* Name;         // out
    const char* Description;  // out
};
#pragma pack(pop)

#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(ProviderInfo) == 34, "ProviderInfo is 34 bytes");
static_assert(offsetof(ProviderInfo, ItemCount) == 0x10, "ProviderInfo.ItemCount");
static_assert(offsetof(ProviderInfo, Icon) == 0x14, "ProviderInfo.Icon");
static_assert(offsetof(ProviderInfo, Reserved1) == 0x18, "ProviderInfo.Reserved1");
static_assert(offsetof(ProviderInfo, Name) == 0x1A, "ProviderInfo.Name");
static_assert(offsetof(ProviderInfo, Reserved2) == 0x1E, "ProviderInfo.Reserved2");
static_assert(sizeof(ProviderItemInfo) == 42, "ProviderItemInfo is 42 bytes");
static_assert(offsetof(ProviderItemInfo, Selector) == 0x10, "ProviderItemInfo.Selector");
static_assert(offsetof(ProviderItemInfo, ItemId) == 0x14, "ProviderItemInfo.ItemId");
static_assert(offsetof(ProviderItemInfo, ItemType) == 0x18, "ProviderItemInfo.ItemType");
static_assert(offsetof(ProviderItemInfo, HostReserved2) == 0x1C, "ProviderItemInfo.HostReserved2");
static_assert(offsetof(ProviderItemInfo, Reserved) == 0x20, "ProviderItemInfo.Reserved");
static_assert(offsetof(ProviderItemInfo, Name) == 0x22, "ProviderItemInfo.Name");
static_assert(offsetof(ProviderItemInfo, Description) == 0x26, "ProviderItemInfo.Description");
#endif

// The host's callback, given as the pointer of PPC_REGISTER.
typedef int32_t(KV_STDCALL* HostRegisterProc)(int32_t cookie, ProviderInfo* info);

// One entry of a provider's static item table.
template <std::size_t NameSize>
struct ProviderItem {
    uint16_t Type;
    uint16_t Id;
    void* Value;
    char Name[NameSize];
    char Description[64];
};

// PPC_ITEMINFO: describes the entry at index p->Selector. 1, or 0 with
// nothing written for a null record or an index out of range.
template <std::size_t NameSize, std::size_t Count>
int32_t DescribeItem(const ProviderItem<NameSize> (&table)[Count], ProviderItemInfo* p) {
    if (p == nullptr) return 0;
    const int32_t index = p->Selector;
    if (index < 0 || static_cast<std::size_t>(index) >= Count) return 0;
    const ProviderItem<NameSize>& e = table[index];
    p->ItemId = e.Id;
    p->ItemType = e.Type;
    p->Reserved = 0;
    p->Name = e.Name;
    p->Description = e.Description;
    return 1;
}

// PPC_SUBSCRIBE and PPC_UNSUBSCRIBE: the first entry whose id equals the
// whole 32-bit selector (0 for a null record), or null.
template <std::size_t NameSize, std::size_t Count>
const ProviderItem<NameSize>* FindItem(const ProviderItem<NameSize> (&table)[Count], const ProviderItemInfo* p) {
    const int32_t id = p != nullptr ? p->Selector : 0;
    for (const ProviderItem<NameSize>& e : table)
        if (static_cast<uint32_t>(e.Id) == static_cast<uint32_t>(id)) return &e;
    return nullptr;
}

// PPC_ITEMINFO, PPC_SUBSCRIBE and PPC_UNSUBSCRIBE, answered the same way by
// every provider. False for any other command.
template <std::size_t NameSize, std::size_t Count>
bool ServeItemCommand(const ProviderItem<NameSize> (&table)[Count], int32_t command, void* pointer, int32_t* result) {
    auto* p = static_cast<ProviderItemInfo*>(pointer);
    switch (command) {
    case PPC_ITEMINFO:
        *result = DescribeItem(table, p);
        return true;
    case PPC_SUBSCRIBE: {
        const ProviderItem<NameSize>* e = FindItem(table, p);
        // The value's address is the 32-bit result.
        *result = e != nullptr ? static_cast<int32_t>(reinterpret_cast<intptr_t>(e->Value)) : 0;
        return true;
    }
    case PPC_UNSUBSCRIBE:
        *result = FindItem(table, p) != nullptr ? 1 : 0;
        return true;
    default:
        return false;
    }
}

}  // namespace kv
