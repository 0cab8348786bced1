// kvInstall.dll's export table as the installer finds it: three undecorated
// names at ordinals 1 to 3, each stdcall with one argument, each answering 1.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "common/handle.h"
#include "installer-support/tests/wine/installer_standin.h"
#include "testkit/testutil.h"

namespace {

TEST(InstallerExports, NamesAtOrdinalsOneToThree) {
    kvtest::InstallerStandIn installer;
    ASSERT_TRUE(installer.Load(kvtest::DistPath("kvInstall.dll"))) << installer.Error();
    const std::vector<std::pair<std::string, WORD>> expected = {
        {"AdvancedEntry", 1}, {"EntryPoint11", 2}, {"EntryPoint12", 3}};
    EXPECT_EQ(expected, kvtest::ExportNames(installer.Module()));
    for (const auto& e : expected)
        EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(installer.Module(), e.first.c_str())),
                  reinterpret_cast<void*>(GetProcAddress(installer.Module(), MAKEINTRESOURCEA(e.second))))
            << e.first;
    EXPECT_EQ(nullptr, GetProcAddress(installer.Module(), MAKEINTRESOURCEA(4)));
}

// Every export answers 1 and leaves the stack and callee-saved registers as
// a stdcall function of one argument must (the stand-in checks each call),
// whatever the argument; without a table nothing is read or written.
TEST(InstallerExports, EachAnswersOneAsStdcall) {
    ASSERT_EQ(nullptr, FindWindowA("TApplication", "Korvantis Verdalis")) << "a host window is up";
    kvtest::InstallerStandIn installer;
    ASSERT_TRUE(installer.Load(kvtest::DistPath("kvInstall.dll"))) << installer.Error();
    for (uint32_t argument : {0u, 1u, 0xFFFFFFFFu}) {
        EXPECT_EQ(1u, installer.EntryPoint11(argument));
        EXPECT_EQ(1u, installer.EntryPoint12(argument));
    }
    EXPECT_EQ(1u, installer.AdvancedEntry(nullptr));
    EXPECT_TRUE(installer.Log.empty()) << kvtest::ToString(installer.Log);
}

DWORD WINAPI ThreadBody(LPVOID) { return 7; }

// The entry point answers every notification: the library loads, lives
// through a thread's start and end, unloads, and loads again.
TEST(InstallerExports, LoadsAcrossThreadsUnloadsAndLoadsAgain) {
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        kv::UniqueModule module(LoadLibraryA(kvtest::DistPath("kvInstall.dll").c_str()));
        ASSERT_TRUE(module) << GetLastError();
        kv::UniqueHandle thread(CreateThread(nullptr, 0, &ThreadBody, nullptr, 0, nullptr));
        ASSERT_TRUE(thread);
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread.get(), 5000));
        DWORD code = 0;
        EXPECT_TRUE(GetExitCodeThread(thread.get(), &code));
        EXPECT_EQ(7u, code);
        module.reset();
        EXPECT_EQ(nullptr, GetModuleHandleA("kvInstall.dll"));
    }
}

}  // namespace
