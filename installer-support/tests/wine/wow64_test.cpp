// "<IS_WOW64>" as the installer's 32-bit process gets it: 1 in a 64-bit
// prefix, 0 in a 32-bit one. Run in both (see the CMakeLists).
#include <gtest/gtest.h>

#include "installer-support/tests/wine/installer_standin.h"
#include "testkit/testutil.h"

namespace {

TEST(InstallerWow64, AnswerOfThisPrefix) {
    const int32_t expected = kvtest::PrefixWow64();
    ASSERT_NE(-1, expected) << "KV_PREFIX_ARCH names no prefix architecture";
    ASSERT_EQ(nullptr, FindWindowA("TApplication", "Korvantis Verdalis")) << "a host window is up";
    kvtest::InstallerStandIn installer;
    ASSERT_TRUE(installer.Load(kvtest::DistPath("kvInstall.dll"))) << installer.Error();
    EXPECT_EQ(1u, installer.AdvancedEntry());
    EXPECT_EQ(1u, installer.EntryPoint11());
    const std::vector<kvtest::VariableAccess> log = {{true, "<IS_WOW64>", expected}};
    EXPECT_EQ(log, installer.Log) << kvtest::ToString(installer.Log);
}

}  // namespace
