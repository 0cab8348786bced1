// The provider contract on a built provider library, through the stand-in
// host: the export, registration and the cookie, the item table, the
// subscriptions, unknown commands and the resources the host reads.
#include "protocol/tests/wine/provider_contract.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <set>

namespace kvtest {
namespace {

// Resource language ids. 0x0400 is the neutral language with the default sublanguage, not an
// English id such as 0x0409; the libraries keep their English texts under it.
constexpr WORD NEUTRAL = 0x0000, ENGLISH = 0x0400, GERMAN = 0x0407;

TEST_P(ProviderContract, ExportsOnlyUndecoratedStdcallEntryAsOrdinalOne) {
    const std::vector<std::pair<std::string, WORD>> exports = {{"ProviderPluginProc", 1}};
    EXPECT_EQ(exports, host.ExportNames());
    // A 32-bit stdcall name is decorated with its argument bytes, here three arguments of 4 bytes.
    // A host that looks up the plain name would not find a decorated export.
    EXPECT_EQ(nullptr, GetProcAddress(host.Module(), "ProviderPluginProc@12"));
    EXPECT_EQ(nullptr, GetProcAddress(host.Module(), "_ProviderPluginProc@12"));
    // The callee removes its 12 bytes of arguments, for every kind of command.
    for (int32_t command :
         std::initializer_list<int32_t>{0, kv::PPC_ATTACH, kv::PPC_CHECK, kv::PPC_ITEMINFO, kv::PPC_SUBSCRIBE, 77}) {
        // Starts at -1, so a call that never stores a count fails too.
        int32_t left = -1;
        CallCountingStack(host.Proc(), command, 5, nullptr, &left);
        EXPECT_EQ(0, left) << "command " << command;
    }
    // The loop attached with 5 as the cookie; this detach clears it again.
    EXPECT_EQ(0, host.Send(kv::PPC_DETACH));
}

TEST_P(ProviderContract, RegistersWithTheCookieOfTheLastAttach) {
    ASSERT_TRUE(host.Register()) << host.Error();
    EXPECT_EQ(0, host.Registration().Cookie) << "before attach";
    ASSERT_TRUE(host.Attach(0x11111111));
    // A second attach without a detach between them simply replaces the cookie.
    ASSERT_TRUE(host.Attach(0x22222222));
    ASSERT_TRUE(host.Register()) << host.Error();
    const HostRegistration& reg = host.Registration();
    EXPECT_EQ(1, reg.Calls);
    EXPECT_EQ(0, reg.StrayCalls);
    // The callback has to run inside the PPC_REGISTER call, on the caller's thread, because the
    // ProviderInfo it gets lives on the provider's stack and is gone after the return.
    EXPECT_EQ(GetCurrentThreadId(), reg.Thread);
    EXPECT_EQ(0x22222222, reg.Cookie);
    EXPECT_EQ(Expected().ProviderGuid, GuidText(reg.Info.ProviderId));
    EXPECT_EQ(static_cast<int32_t>(Expected().Items.size()), reg.Info.ItemCount);
    EXPECT_NE(nullptr, reg.Info.Icon);
    // LoadIconA returns the same handle when the same icon of a module is loaded again, so equal
    // handles show that the provider passes the shared icon and not a copy. "#101" is the text
    // form of the integer id 101.
    EXPECT_EQ(reinterpret_cast<void*>(LoadIconA(host.Module(), "#101")), reg.Info.Icon) << "the shared icon";
    EXPECT_EQ(0, reg.Info.Reserved1);
    EXPECT_EQ(0u, reg.Info.Reserved2);
    EXPECT_EQ(Expected().Name, reg.Name);
    void* firstIcon = reg.Info.Icon;
    ASSERT_TRUE(host.Register()) << host.Error();
    EXPECT_EQ(firstIcon, host.Registration().Info.Icon);
    EXPECT_EQ(0, host.Send(kv::PPC_REGISTER, 0, nullptr)) << "no callback: nothing to call";
    ASSERT_TRUE(host.Detach());
    // Dispatch runs the Detach hook on each PPC_DETACH, attached or not, so a provider's hook must
    // stand being called twice in a row.
    EXPECT_EQ(0, host.Send(kv::PPC_DETACH)) << "detach twice";
    ASSERT_TRUE(host.Register()) << host.Error();
    EXPECT_EQ(0, host.Registration().Cookie) << "cleared by detach";
    EXPECT_EQ(0, host.Registration().StrayCalls);
}

TEST_P(ProviderContract, HostOrderStartsAndListsTheItems) {
    ASSERT_TRUE(host.Start()) << host.Error();
    EXPECT_EQ(HostStandIn::DEFAULT_COOKIE, host.Registration().Cookie);
    const std::vector<ContractItem>& items = Expected().Items;
    ASSERT_EQ(items.size(), host.Items().size());
    // Keeps the addresses sorted and drops duplicates: two items that share one value leave the
    // set smaller than the item list.
    std::set<const char*> addresses;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const HostItem& item = host.Items()[i];
        EXPECT_EQ(items[i].Id, item.Id) << i;
        EXPECT_EQ(items[i].Type, item.Type) << i;
        EXPECT_EQ(items[i].Name, item.Name) << i;
        EXPECT_EQ(items[i].Description, item.Description) << i;
        addresses.insert(static_cast<const char*>(item.Value));
    }
    ASSERT_EQ(items.size(), addresses.size()) << "one value each";
    // The set is sorted, so comparing neighbours covers each pair. The char pointers make the
    // difference a byte count: with ValueBytes 256, values at 0x1000 and 0x1100 just pass. The
    // contract case needs at least one item, since std::next steps past the first.
    for (auto a = addresses.begin(), b = std::next(a); b != addresses.end(); ++a, ++b)
        EXPECT_GE(*b - *a, Expected().ValueBytes);
    EXPECT_TRUE(host.Detach()) << host.Error();
}

TEST_P(ProviderContract, ItemInfoWritesOnlyItsFields) {
    const std::vector<ContractItem>& items = Expected().Items;
    for (std::size_t i = 0; i < items.size(); ++i) {
        kv::ProviderItemInfo p = HostStandIn::Blank(static_cast<int32_t>(i)), before = p;
        ASSERT_EQ(1, host.Send(kv::PPC_ITEMINFO, 0, &p)) << i;
        EXPECT_TRUE(HostStandIn::HostBytesKept(before, p)) << i;
        // The table holds 16-bit ids and types and the record 32-bit fields. An id of 0xFFFF has
        // to arrive as 65535, not as -1.
        EXPECT_EQ(items[i].Id, p.ItemId) << "zero-extended";
        EXPECT_EQ(items[i].Type, p.ItemType) << "zero-extended";
        EXPECT_EQ(0, p.Reserved);
        EXPECT_STREQ(items[i].Name, p.Name);
        EXPECT_STREQ(items[i].Description, p.Description);
        // Static data of the module.
        MEMORY_BASIC_INFORMATION mbi;
        // For memory of a loaded library AllocationBase is the module's base address, which is
        // also its HMODULE. A name on the heap or the stack would show another base; the host
        // could then be left with a pointer that goes stale.
        ASSERT_NE(0u, VirtualQuery(p.Name, &mbi, sizeof mbi));
        EXPECT_EQ(reinterpret_cast<void*>(host.Module()), mbi.AllocationBase);
    }
    for (int32_t selector : Expected().BadIndexes) {
        kv::ProviderItemInfo p = HostStandIn::Blank(selector), before = p;
        EXPECT_EQ(0, host.Send(kv::PPC_ITEMINFO, 0, &p)) << selector;
        // The record is byte-packed and has no padding, so comparing it whole is exact.
        EXPECT_EQ(0, std::memcmp(&before, &p, sizeof p)) << selector << ": nothing written";
    }
    EXPECT_EQ(0, host.Send(kv::PPC_ITEMINFO, 0, nullptr));
}

TEST_P(ProviderContract, SubscribeFindsByWholeIdAndWritesNothing) {
    const std::vector<ContractItem>& items = Expected().Items;
    std::vector<void*> first;
    for (const ContractItem& item : items) {
        kv::ProviderItemInfo p = HostStandIn::Blank(item.Id), before = p;
        // The 32-bit result is the value's address itself, not a handle or a status, so these
        // libraries and their host have to be 32-bit.
        first.push_back(reinterpret_cast<void*>(static_cast<intptr_t>(host.Send(kv::PPC_SUBSCRIBE, 0, &p))));
        EXPECT_NE(nullptr, first.back()) << item.Id;
        EXPECT_EQ(first.back(), host.Subscribe(item.Id)) << item.Id << ": same address again";
        // Subscriptions are not counted: the provider only looks the id up. A second unsubscribe
        // therefore still answers 1, and the host need not pair its calls.
        EXPECT_EQ(1, host.Send(kv::PPC_UNSUBSCRIBE, 0, &p)) << item.Id;
        EXPECT_EQ(1, host.Unsubscribe(item.Id)) << item.Id << ": however often";
        EXPECT_EQ(0, std::memcmp(&before, &p, sizeof p)) << item.Id;
    }
    for (int32_t id : Expected().BadIds) {
        kv::ProviderItemInfo p = HostStandIn::Blank(id), before = p;
        EXPECT_EQ(0, host.Send(kv::PPC_SUBSCRIBE, 0, &p)) << id;
        EXPECT_EQ(0, host.Send(kv::PPC_UNSUBSCRIBE, 0, &p)) << id;
        EXPECT_EQ(0, std::memcmp(&before, &p, sizeof p)) << id;
    }
    // A null record is looked up as id 0, so this holds only while no provider gives an item the
    // id 0.
    EXPECT_EQ(0, host.Send(kv::PPC_SUBSCRIBE, 0, nullptr));
    EXPECT_EQ(0, host.Send(kv::PPC_UNSUBSCRIBE, 0, nullptr));
    // The addresses stay across detach and a new attach.
    ASSERT_TRUE(host.Attach());
    ASSERT_TRUE(host.Detach());
    ASSERT_TRUE(host.Attach());
    // A host may keep the addresses from its first subscription, so a provider must not move its
    // values when it is attached again.
    for (std::size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ(first[i], host.Subscribe(items[i].Id));
}

TEST_P(ProviderContract, UnknownCommandsAnswerZeroAndWriteNothing) {
    for (int32_t command : Expected().UnknownCommands) {
        // The selector is a valid item id, so a command wrongly handled as a subscription would
        // find an entry and answer non-zero.
        kv::ProviderItemInfo p = HostStandIn::Blank(Expected().Items[0].Id), copy = p;
        EXPECT_EQ(0, host.Send(command, 1, &p)) << command;
        EXPECT_EQ(0, std::memcmp(&copy, &p, sizeof p)) << command;
        EXPECT_EQ(0, host.Send(command, 1, nullptr)) << command;
        EXPECT_EQ(0, host.Send(command, 0, nullptr)) << command;
    }
}

TEST_P(ProviderContract, ModuleTypeGuidUnderTheNamedType) {
    // The type here is the string "RT_RCDATA", not the RT_RCDATA macro, which stands for the
    // integer 10. A resource script that uses the predefined type would put the GUID where this
    // name does not find it.
    EXPECT_EQ(std::vector<WORD>{NEUTRAL}, host.ResourceLanguages("RT_RCDATA", "KV_MODUL_TYPE_GUID"));
    kv::KvGuid guid;
    ASSERT_TRUE(host.ModuleTypeGuid(&guid));
    EXPECT_EQ(0, std::memcmp(&kv::GUID_PROVIDER_MODULE, &guid, 16));
    EXPECT_EQ("{A8C7FC28-EAF1-0003-41B6-D39B1879C0B8}", GuidText(guid));
    EXPECT_EQ(nullptr, FindResourceA(host.Module(), "KV_MODUL_TYPE_GUID", MAKEINTRESOURCEA(10)))
        << "not the numeric RCDATA type";
}

TEST_P(ProviderContract, StringTablesInEnglishAndGerman) {
    std::set<UINT> blocks;
    for (const ContractText& t : Expected().Texts) {
        // Windows stores strings in blocks of 16, and id n lies in block n / 16 + 1: ids 96 to 111
        // are in block 7. The insert succeeds once per block, so its languages are checked only at
        // its first text.
        if (blocks.insert(t.Id / 16 + 1).second) {
            EXPECT_EQ((std::vector<WORD>{ENGLISH, GERMAN}),
                      host.ResourceLanguages(reinterpret_cast<const char*>(RT_STRING), MAKEINTRESOURCEA(t.Id / 16 + 1)))
                << t.Id;
        }
        std::wstring wide;
        EXPECT_TRUE(host.String(t.Id, GERMAN, &wide)) << t.Id;
        EXPECT_EQ(t.English, host.String(t.Id, ENGLISH)) << t.Id << " in code page 1252";
        EXPECT_EQ(t.German, host.String(t.Id, GERMAN)) << t.Id << " in code page 1252";
    }
    std::wstring none;
    // The id lies in a block that does exist, so the lookup has to notice the empty slot and not
    // just a missing resource.
    EXPECT_FALSE(host.String(Expected().MissingText, ENGLISH, &none));
    EXPECT_FALSE(host.String(Expected().MissingText, GERMAN, &none));
}

#pragma pack(push, 2)
// One image entry of an icon group resource. It ends in the id of an RT_ICON resource, where an
// .ico file has a file offset. Packing to 2 keeps it at 14 bytes; default alignment would pad it
// to 16 and shift each entry after the first.
struct GroupEntry {
    BYTE Width, Height, Colours, Reserved;
    WORD Planes, BitCount;
    DWORD Bytes;
    WORD Id;
};
#pragma pack(pop)

TEST_P(ProviderContract, IconGroupInGerman) {
    const char* group = MAKEINTRESOURCEA(101);
    EXPECT_EQ(std::vector<WORD>{GERMAN}, host.ResourceLanguages(reinterpret_cast<const char*>(RT_GROUP_ICON), group));
    std::vector<uint8_t> dir;
    ASSERT_TRUE(host.Resource(reinterpret_cast<const char*>(RT_GROUP_ICON), group, GERMAN, &dir));
    ASSERT_GE(dir.size(), 6u);
    // Three words: reserved, type and number of images.
    WORD header[3];
    std::memcpy(header, dir.data(), sizeof header);
    EXPECT_EQ(1, header[1]) << "icon";
    const std::size_t count = Expected().Icon.size();
    ASSERT_EQ(count, header[2]);
    // The directory has to end with its last entry: three images make 6 + 3 * 14 = 48 bytes.
    ASSERT_EQ(6 + count * sizeof(GroupEntry), dir.size());
    std::vector<std::pair<int, int>> images;
    for (std::size_t i = 0; i < count; ++i) {
        GroupEntry e;
        // Copied out because the entries start at 6, 20, 34 and so on, where a DWORD may be
        // misaligned.
        std::memcpy(&e, dir.data() + 6 + i * sizeof e, sizeof e);
        // The width is a single byte, so 256 does not fit and is stored as 0.
        const int size = e.Width == 0 ? 256 : e.Width;
        EXPECT_EQ(e.Width, e.Height);
        EXPECT_EQ(1, e.Planes);
        images.push_back({size, e.BitCount});
        std::vector<uint8_t> image;
        ASSERT_TRUE(host.Resource(reinterpret_cast<const char*>(RT_ICON), MAKEINTRESOURCEA(e.Id), GERMAN, &image));
        ASSERT_EQ(e.Bytes, image.size());
        BITMAPINFOHEADER bih;
        ASSERT_GE(image.size(), sizeof bih);
        // Each image has to be a plain bitmap with this header. A PNG image, which icons may also
        // hold, would fail the comparisons below.
        std::memcpy(&bih, image.data(), sizeof bih);
        EXPECT_EQ(size, bih.biWidth);
        EXPECT_EQ(2 * size, bih.biHeight) << "colour rows and mask";
        EXPECT_EQ(e.BitCount, bih.biBitCount);
    }
    // The order inside the group does not matter; both lists are compared sorted by size, then by
    // bits per pixel.
    std::sort(images.begin(), images.end());
    EXPECT_EQ(Expected().Icon, images);
}

TEST_P(ProviderContract, VersionBlockInGerman) {
    EXPECT_EQ(std::vector<WORD>{GERMAN},
              host.ResourceLanguages(reinterpret_cast<const char*>(RT_VERSION), MAKEINTRESOURCEA(1)));
    // The version functions take a path and not the loaded module.
    const std::string path = DistPath(Expected().Dll);
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
    ASSERT_GT(size, 0u);
    std::vector<char> block(size);
    ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, block.data()));

    // VerQueryValueA returns pointers into block, so block must stay alive and unchanged while
    // fixed, translation and text are in use.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT len = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &len));
    ASSERT_GE(len, sizeof *fixed);
    EXPECT_EQ(Expected().FileVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(Expected().FileVersionLS, fixed->dwFileVersionLS);
    EXPECT_EQ(Expected().ProductVersionMS, fixed->dwProductVersionMS);
    EXPECT_EQ(Expected().ProductVersionLS, fixed->dwProductVersionLS);

    WORD* translation = nullptr;
    ASSERT_TRUE(
        VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &len));
    // Four bytes are exactly one pair of language and code page; a second translation would make
    // it eight.
    ASSERT_EQ(4u, len);
    EXPECT_EQ(Expected().Translation[0], translation[0]);
    EXPECT_EQ(Expected().Translation[1], translation[1]);

    char prefix[64];
    // The string table is named by both numbers in hex: language 0x0407 with code page 1252
    // (0x04E4) gives "040704E4".
    std::snprintf(prefix, sizeof prefix, "\\StringFileInfo\\%04X%04X\\", translation[0], translation[1]);
    for (const ContractVersionValue& v : Expected().VersionValues) {
        char* text = nullptr;
        // A value that is absent passes only if the contract lists it as "", so a lost text is
        // still reported.
        if (!VerQueryValueA(block.data(), (std::string(prefix) + v.Name).c_str(), reinterpret_cast<void**>(&text),
                            &len) ||
            text == nullptr) {
            EXPECT_STREQ("", v.Text) << v.Name << " is missing";
            continue;
        }
        // Ends the text at its NUL or at len, whichever comes first, so it does not matter whether
        // len counts the NUL.
        EXPECT_EQ(v.Text, std::string(text, strnlen(text, len))) << v.Name;
    }
}

}  // namespace
}  // namespace kvtest
