// kvSysInfo through the stand-in host: exports, registration, item table,
// subscriptions, unknown commands and the values around the first update.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <set>

#include "provider-sysinfo/tests/sysinfo_test.h"

namespace {

using kvsystest::DllPath;

class Contract : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(host.Load(DllPath())) << host.Error(); }
    kvtest::HostStandIn host;
};

TEST_F(Contract, ExportsOnlyUndecoratedStdcallEntryAsOrdinalOne) {
    const auto names = host.ExportNames();
    ASSERT_EQ(1u, names.size());
    EXPECT_EQ("ProviderPluginProc", names[0].first);
    EXPECT_EQ(1, names[0].second);
    EXPECT_EQ(nullptr, GetProcAddress(host.Module(), "ProviderPluginProc@12"));
    EXPECT_EQ(nullptr, GetProcAddress(host.Module(), "_ProviderPluginProc@12"));
    // The callee removes its 12 bytes of arguments, for every kind of command.
    for (int32_t command :
         std::initializer_list<int32_t>{0, kv::PPC_ATTACH, kv::PPC_CHECK, kv::PPC_ITEMINFO, kv::PPC_SUBSCRIBE, 77}) {
        int32_t left = -1;
        kvtest::CallCountingStack(host.Proc(), command, 5, nullptr, &left);
        EXPECT_EQ(0, left) << "command " << command;
    }
}

TEST_F(Contract, HostOrderStartsAndListsTheSixItems) {
    ASSERT_TRUE(host.Start()) << host.Error();
    const kvtest::HostRegistration& reg = host.Registration();
    EXPECT_EQ(1, reg.Calls);
    EXPECT_EQ(0, reg.StrayCalls);
    EXPECT_EQ(GetCurrentThreadId(), reg.Thread);
    EXPECT_EQ(kvtest::HostStandIn::DEFAULT_COOKIE, reg.Cookie);
    EXPECT_EQ(0, std::memcmp(&kvsystest::GUID_WINDOWS_PROVIDER, &reg.Info.ProviderId, 16));
    EXPECT_EQ(6, reg.Info.ItemCount);
    EXPECT_NE(nullptr, reg.Info.Icon);
    EXPECT_EQ(reinterpret_cast<void*>(LoadIconA(host.Module(), "#101")), reg.Info.Icon) << "the shared icon";
    EXPECT_EQ(0, reg.Info.Reserved1);
    EXPECT_EQ(0u, reg.Info.Reserved2);
    EXPECT_EQ("Windows", reg.Name);

    ASSERT_EQ(6u, host.Items().size());
    std::set<const void*> addresses;
    for (std::size_t i = 0; i < 6; ++i) {
        const kvtest::HostItem& item = host.Items()[i];
        EXPECT_EQ(kvsystest::ITEMS[i].Id, item.Id);
        EXPECT_EQ(kvsystest::ITEMS[i].Name, item.Name);
        EXPECT_EQ(kv::ITEM_TEXT, item.Type);
        EXPECT_EQ("", item.Description);
        addresses.insert(item.Value);
    }
    ASSERT_EQ(6u, addresses.size());
    // Six separate 100-byte buffers.
    for (auto a = addresses.begin(), b = std::next(a); b != addresses.end(); ++a, ++b)
        EXPECT_GE(static_cast<const char*>(*b) - static_cast<const char*>(*a), 100);
    EXPECT_TRUE(host.Detach()) << host.Error();
}

TEST_F(Contract, CookieFollowsAttachAndDetach) {
    // Before attach, after a second attach, after detach.
    ASSERT_TRUE(host.Register()) << host.Error();
    EXPECT_EQ(0, host.Registration().Cookie);
    ASSERT_TRUE(host.Attach(0x11111111));
    ASSERT_TRUE(host.Attach(0x22222222));
    ASSERT_TRUE(host.Register()) << host.Error();
    EXPECT_EQ(0x22222222, host.Registration().Cookie);
    void* firstIcon = host.Registration().Info.Icon;
    ASSERT_TRUE(host.Register()) << host.Error();
    EXPECT_EQ(firstIcon, host.Registration().Info.Icon);
    ASSERT_TRUE(host.Detach());
    EXPECT_EQ(0, host.Send(kv::PPC_DETACH)) << "detach twice";
    ASSERT_TRUE(host.Register()) << host.Error();
    EXPECT_EQ(0, host.Registration().Cookie);
    EXPECT_EQ(0, host.Send(kv::PPC_REGISTER, 0, nullptr)) << "no callback: nothing to call";
}

TEST_F(Contract, ItemInfoWritesOnlyItsFields) {
    for (int32_t i = 0; i < 6; ++i) {
        kv::ProviderItemInfo p = kvtest::HostStandIn::Blank(i), before = p;
        ASSERT_EQ(1, host.Send(kv::PPC_ITEMINFO, 0, &p)) << i;
        EXPECT_TRUE(kvtest::HostStandIn::HostBytesKept(before, p)) << i;
        EXPECT_EQ(kvsystest::ITEMS[i].Id, p.ItemId) << "zero-extended";
        EXPECT_EQ(3, p.ItemType) << "zero-extended";
        EXPECT_EQ(0, p.Reserved);
        EXPECT_STREQ(kvsystest::ITEMS[i].Name, p.Name);
        EXPECT_STREQ("", p.Description);
        // Static data of the module.
        MEMORY_BASIC_INFORMATION mbi;
        ASSERT_NE(0u, VirtualQuery(p.Name, &mbi, sizeof mbi));
        EXPECT_EQ(reinterpret_cast<void*>(host.Module()), mbi.AllocationBase);
    }
    for (int32_t selector : {6, 7, -1, 10, INT_MIN, INT_MAX}) {
        kv::ProviderItemInfo p = kvtest::HostStandIn::Blank(selector), before = p;
        EXPECT_EQ(0, host.Send(kv::PPC_ITEMINFO, 0, &p)) << selector;
        EXPECT_EQ(0, std::memcmp(&before, &p, sizeof p)) << selector << ": nothing written";
    }
    EXPECT_EQ(0, host.Send(kv::PPC_ITEMINFO, 0, nullptr));
}

TEST_F(Contract, SubscribeFindsByWholeIdAndWritesNothing) {
    void* first[6];
    for (int32_t i = 0; i < 6; ++i) {
        const int32_t id = kvsystest::ITEMS[i].Id;
        kv::ProviderItemInfo p = kvtest::HostStandIn::Blank(id), before = p;
        first[i] = reinterpret_cast<void*>(static_cast<intptr_t>(host.Send(kv::PPC_SUBSCRIBE, 0, &p)));
        EXPECT_NE(nullptr, first[i]) << id;
        EXPECT_EQ(first[i], host.Subscribe(id)) << id << ": same address again";
        EXPECT_EQ(1, host.Send(kv::PPC_UNSUBSCRIBE, 0, &p)) << id;
        EXPECT_EQ(1, host.Unsubscribe(id)) << id << ": however often";
        EXPECT_EQ(0, std::memcmp(&before, &p, sizeof p)) << id;
    }
    for (int32_t id : {0, 9, 16, -1, 0x1000A, 0x1000F, INT_MIN, INT_MAX}) {
        kv::ProviderItemInfo p = kvtest::HostStandIn::Blank(id), before = p;
        EXPECT_EQ(0, host.Send(kv::PPC_SUBSCRIBE, 0, &p)) << id;
        EXPECT_EQ(0, host.Send(kv::PPC_UNSUBSCRIBE, 0, &p)) << id;
        EXPECT_EQ(0, std::memcmp(&before, &p, sizeof p)) << id;
    }
    EXPECT_EQ(0, host.Send(kv::PPC_SUBSCRIBE, 0, nullptr));
    EXPECT_EQ(0, host.Send(kv::PPC_UNSUBSCRIBE, 0, nullptr));
    // The addresses stay across detach and a new attach.
    ASSERT_TRUE(host.Attach());
    ASSERT_TRUE(host.Detach());
    ASSERT_TRUE(host.Attach());
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(first[i], host.Subscribe(kvsystest::ITEMS[i].Id));
}

TEST_F(Contract, ValuesEmptyUntilTheFirstUpdateThenFilled) {
    ASSERT_TRUE(host.Start()) << host.Error();
    for (const auto& e : kvsystest::ITEMS)
        EXPECT_EQ(std::string(100, '\0'), kvsystest::RawValue(host, e.Id)) << e.Name;
    // Update answers 1 whatever its argument and pointer (which it never reads).
    for (int32_t argument : {0, 1, 0xFF, -1, 0x12345})
        EXPECT_EQ(1, host.Send(kv::PPC_UPDATE, argument, reinterpret_cast<void*>(1))) << argument;
    EXPECT_EQ(1, host.Update(0));

    char computer[100] = {}, user[100] = {};
    DWORD size = sizeof computer;
    ASSERT_TRUE(GetComputerNameA(computer, &size));
    size = sizeof user;
    ASSERT_TRUE(GetUserNameA(user, &size));
    OSVERSIONINFOA vi = {};
    vi.dwOSVersionInfoSize = sizeof vi;
    ASSERT_TRUE(GetVersionExA(&vi));
    char version[64];
    std::snprintf(version, sizeof version, "%d.%02d.%04d", static_cast<int>(vi.dwMajorVersion),
                  static_cast<int>(vi.dwMinorVersion), static_cast<int>(vi.dwBuildNumber));

    EXPECT_EQ(computer, host.Text(kvsystest::COMPUTER_NAME));
    EXPECT_EQ(user, host.Text(kvsystest::USER_NAME));
    EXPECT_EQ(version, host.Text(kvsystest::SYSTEM_VERSION));
    const std::string name = host.Text(kvsystest::SYSTEM_NAME), sp = " " + std::string(vi.szCSDVersion);
    ASSERT_GT(name.size(), sp.size());
    EXPECT_EQ(sp, name.substr(name.size() - sp.size())) << "a blank and the service-pack text end the name";
    for (const auto& e : kvsystest::ITEMS) {
        const std::string raw = kvsystest::RawValue(host, e.Id);
        EXPECT_EQ('\0', raw[99]) << e.Name;
        EXPECT_EQ(std::string(100 - std::strlen(raw.c_str()), '\0'), raw.substr(std::strlen(raw.c_str())))
            << e.Name << ": zero bytes after the text";
    }
    EXPECT_TRUE(host.Detach());
}

TEST_F(Contract, CheckAndUnknownCommandsAnswerZeroAndChangeNothing) {
    ASSERT_TRUE(host.Start()) << host.Error();
    ASSERT_EQ(1, host.Update());
    std::string before[6];
    for (int i = 0; i < 6; ++i)
        before[i] = kvsystest::RawValue(host, kvsystest::ITEMS[i].Id);
    for (int32_t command : std::initializer_list<int32_t>{0, kv::PPC_CHECK, 5, 10, 12, 100, -1, INT_MIN, INT_MAX}) {
        kv::ProviderItemInfo p = kvtest::HostStandIn::Blank(kvsystest::SYSTEM_NAME), copy = p;
        EXPECT_EQ(0, host.Send(command, 1, &p)) << command;
        EXPECT_EQ(0, std::memcmp(&copy, &p, sizeof p)) << command;
        EXPECT_EQ(0, host.Send(command, 0, nullptr)) << command;
    }
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(before[i], kvsystest::RawValue(host, kvsystest::ITEMS[i].Id)) << i;
    // Registration still hands the cookie back.
    ASSERT_TRUE(host.Register()) << host.Error();
    EXPECT_EQ(kvtest::HostStandIn::DEFAULT_COOKIE, host.Registration().Cookie);
}

}  // namespace
