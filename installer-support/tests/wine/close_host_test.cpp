// EntryPoint11 against the stand-in host in another process: the remote
// command or the fallback message, the wait for the host's window to go, and
// "<IS_WOW64>" afterwards. SendRemoteCommand (compiled into this test) for
// commands the library itself never sends: the cut at 1023 characters.
#include <gtest/gtest.h>

#include <string>

#include "common/handle.h"
#include "installer-support/host_close.h"
#include "installer-support/tests/digits.h"
#include "installer-support/tests/wine/installer_standin.h"
#include "testkit/hostapp/hostapp_driver.h"
#include "testkit/testutil.h"

namespace {

using kvtest::Digits;
using kvtest::HostApp;
using kvtest::VariableAccess;

class CloseHost : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(HostApp::WindowUp()) << "a host window is left over";
        ASSERT_NE(-1, kvtest::PrefixWow64()) << "KV_PREFIX_ARCH names no prefix architecture";
        ASSERT_TRUE(installer_.Load(kvtest::DistPath("kvInstall.dll"))) << installer_.Error();
    }

    // EntryPoint11's result and how long it took, in ms.
    DWORD TimedEntryPoint11() {
        const DWORD start = GetTickCount();
        EXPECT_EQ(1u, installer_.EntryPoint11());
        return GetTickCount() - start;
    }

    std::vector<VariableAccess> Wow64Reported() const { return {{true, "<IS_WOW64>", kvtest::PrefixWow64()}}; }

    kvtest::InstallerStandIn installer_;
};

constexpr char CLOSE_READ[] = "event touched=19 text=/a:remote /a:close";

// How the host answers, what it saw and how long EntryPoint11 waited: one
// pause and a look per second, from 1 s (gone at the first look) to 6 s.
TEST_F(CloseHost, WaitEndsWhenTheWindowIsGone) {
    const struct {
        const char* options;
        std::string report;  // the host's lines after "ready"
        bool exits;
        DWORD minMs, maxMs;
    } cases[] = {
        // closes on the command at once: gone at the first look
        {"--close command", std::string(CLOSE_READ) + "|closed", true, 1000, 2000},
        // closes 1.5 s after the command: gone at the second look
        {"--close command --delay 1500", std::string(CLOSE_READ) + "|closed", true, 2000, 3000},
        // never closes: six pauses, then on
        {"--close never", CLOSE_READ, false, 6000, 7000},
        // no channel: the command cannot be written, 0x548 closes it
        {"--no-channel --close message", "message 1352 0 0|closed", true, 1000, 2000},
        // a view whose pages are reserved, not committed: nothing written (a
        // write there would fault), the event set all the same, then 0x548
        {"--reserve --close message", "event reserved|message 1352 0 0|closed", true, 1000, 2000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        HostApp host;
        ASSERT_TRUE(host.Start(c.options)) << host.Error();
        installer_.Log.clear();
        EXPECT_EQ(1u, installer_.AdvancedEntry());
        const DWORD ms = TimedEntryPoint11();
        EXPECT_GE(ms, c.minMs);
        EXPECT_LT(ms, c.maxMs);
        EXPECT_EQ(Wow64Reported(), installer_.Log) << kvtest::ToString(installer_.Log);
        if (c.exits) {
            EXPECT_TRUE(host.WaitForExit(5000));
            EXPECT_FALSE(HostApp::WindowUp());
        } else {
            EXPECT_TRUE(HostApp::WindowUp());
        }
        EXPECT_EQ(c.report, host.Text());
    }
}

// A mapping too large to map into this 32-bit process: nothing is written,
// the event is set all the same, and 0x548 is posted as well.
TEST_F(CloseHost, ViewThatCannotBeMappedStillSetsTheEventThenPostsTheMessage) {
    HostApp host;
    ASSERT_TRUE(host.Start("--reserve --mapping-bytes 2000000000 --close message")) << host.Error();
    {
        kv::UniqueHandle mapping(OpenFileMappingA(FILE_MAP_WRITE, FALSE, kv::install::REMOTE_DATA_NAME));
        ASSERT_TRUE(mapping);
        kv::UniqueMappedView view(MapViewOfFile(mapping.get(), FILE_MAP_WRITE, 0, 0, 0));
        ASSERT_FALSE(view) << "a view of 2 GB fits this process";
    }
    EXPECT_EQ(1u, installer_.AdvancedEntry());
    const DWORD ms = TimedEntryPoint11();
    EXPECT_GE(ms, 1000u);
    EXPECT_LT(ms, 2000u);
    EXPECT_TRUE(host.WaitForExit(5000));
    EXPECT_EQ("event reserved|message 1352 0 0|closed", host.Text());
    EXPECT_EQ(Wow64Reported(), installer_.Log) << kvtest::ToString(installer_.Log);
}

TEST_F(CloseHost, NoHostReturnsAtOnceAfterTheReport) {
    EXPECT_EQ(1u, installer_.AdvancedEntry());
    EXPECT_LT(TimedEntryPoint11(), 500u);
    EXPECT_EQ(Wow64Reported(), installer_.Log) << kvtest::ToString(installer_.Log);
}

TEST_F(CloseHost, EventMadeForAHostWithoutChannelIsGoneAfterwards) {
    HostApp host;
    ASSERT_TRUE(host.Start("--no-channel --close never")) << host.Error();
    EXPECT_FALSE(kv::install::SendRemoteCommand(kv::install::CLOSE_COMMAND));
    kv::UniqueHandle event(OpenEventA(SYNCHRONIZE, FALSE, kv::install::REMOTE_EVENT_NAME));
    EXPECT_FALSE(event);
    EXPECT_EQ("", host.Text());
}

// Without a table the host is still asked to close, and nothing is reported.
TEST_F(CloseHost, WithoutTableTheHostIsAskedAndNothingReported) {
    {
        HostApp host;
        ASSERT_TRUE(host.Start("--close command")) << host.Error();
        EXPECT_LT(TimedEntryPoint11(), 2000u);  // never given a table
        EXPECT_TRUE(host.WaitForExit(5000));
        EXPECT_EQ(std::string(CLOSE_READ) + "|closed", host.Text());
    }
    EXPECT_EQ(1u, installer_.AdvancedEntry());
    EXPECT_EQ(1u, installer_.AdvancedEntry(nullptr));  // dropped again
    EXPECT_LT(TimedEntryPoint11(), 500u);
    EXPECT_TRUE(installer_.Log.empty()) << kvtest::ToString(installer_.Log);
}

TEST_F(CloseHost, CommandOfUpTo1023CharactersIsWrittenWholeLongerOnesAreCut) {
    HostApp host;  // its buffer is larger than a command line, to show what lies beyond
    ASSERT_TRUE(host.Start("--close never --mapping-bytes 4000")) << host.Error();
    const struct {
        std::size_t length;
        std::size_t written;  // characters
    } cases[] = {{1023, 1023}, {1024, 1023}, {3000, 1023}, {1022, 1022}, {0, 0}};
    std::string expected;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        EXPECT_TRUE(kv::install::SendRemoteCommand(Digits(c.length).c_str()));
        if (!expected.empty()) expected += '|';
        expected += "event touched=" + std::to_string(c.written + 1) + " text=" + Digits(c.written);
        EXPECT_TRUE(kvtest::PumpUntil([&] { return host.Text() == expected; }, 5000)) << host.Text();
    }
    EXPECT_TRUE(HostApp::WindowUp());
}

}  // namespace
