// The long waits of the install exports, each run once: a Winamp that does
// not close, deletion attempts that all fail or only the last one works, a
// started Winamp without a window, and a play command that Winamp does not
// take in time.
#include <windows.h>

#include <gtest/gtest.h>

#include <thread>

#include "winamp-infoserver/tests/wine/install_support.h"

namespace {

using itest::Control;
using itest::Hex;

const char OWN[] = "1.6.0.2";

class InstallSlowTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(itest::WinampKey::Set(tree_.Winamp())); }

    // Winamp installed and not running, the copy there and held open here.
    void HeldCopy(itest::Library& lib, kv::UniqueFile& held) {
        ASSERT_TRUE(tree_.AddProgram());
        ASSERT_TRUE(tree_.Install(itest::Fixture(OWN)));
        ASSERT_TRUE(lib.Load(tree_, OWN));
        held = itest::HoldFile(tree_.Copy());
        ASSERT_TRUE(held);
    }

    itest::WinampKey key_;
    itest::InstallTree tree_;
};

// Winamp ignores WM_CLOSE and keeps its copy open: after 20 s of polling the
// copy is tried all the same, fails, and Winamp is "started" again (its
// window is still there, and gets the play command).
TEST_F(InstallSlowTest, WinampDoesNotClose) {
    Control control;
    control.playState = 1;
    control.closeMs = -1;
    control.hold = 1;
    ASSERT_TRUE(tree_.AddProgram(control));
    ASSERT_TRUE(tree_.Install(itest::Fixture("1.6.0.1")));
    HWND winamp = tree_.StartWinamp();
    ASSERT_NE(nullptr, winamp);
    itest::Library lib;
    ASSERT_TRUE(lib.Load(tree_, OWN));
    itest::Boxes boxes;
    EXPECT_EQ(Hex(-0x168), Hex(lib.Register(1)));
    EXPECT_EQ(itest::ErrorBox(ERROR_SHARING_VIOLATION), itest::Describe(boxes.Stop()));
    EXPECT_EQ("1.6.0.1", itest::VersionOf(tree_.Copy()));
    EXPECT_TRUE(IsWindow(winamp));
    EXPECT_EQ(2, tree_.Count("start"));
    EXPECT_EQ(1, tree_.Count("play"));
}

// Every deletion attempt fails: -128 and the error box with the last
// attempt's error.
TEST_F(InstallSlowTest, DeletionFails) {
    itest::Library lib;
    kv::UniqueFile held;
    ASSERT_NO_FATAL_FAILURE(HeldCopy(lib, held));
    itest::Boxes boxes;
    EXPECT_EQ(-128, lib.Unregister(0));
    EXPECT_EQ(itest::ErrorBox(ERROR_SHARING_VIOLATION), itest::Describe(boxes.Stop()));
    held.reset();
    EXPECT_TRUE(itest::FileThere(tree_.Copy()));
}

// The copy is given free after 9.5 s: the tenth attempt deletes it.
TEST_F(InstallSlowTest, DeletionWorksAtTheLastAttempt) {
    itest::Library lib;
    kv::UniqueFile held;
    ASSERT_NO_FATAL_FAILURE(HeldCopy(lib, held));
    std::thread release([&] {
        Sleep(9500);
        held.reset();
    });
    itest::Boxes boxes;
    const int32_t result = lib.Unregister(0);
    release.join();
    EXPECT_EQ(1, result);
    EXPECT_EQ("", itest::Describe(boxes.Stop()));
    EXPECT_FALSE(itest::FileThere(tree_.Copy()));
}

// A started Winamp whose window never comes: after 20 s of polling there is
// no play command, and the result is that of the copy.
TEST_F(InstallSlowTest, StartedWinampShowsNoWindow) {
    Control control;
    control.windowMs = -1;
    ASSERT_TRUE(tree_.AddProgram(control));
    itest::Library lib;
    ASSERT_TRUE(lib.Load(tree_, OWN));
    itest::Boxes boxes;
    EXPECT_EQ(1, lib.Register(0x31));
    EXPECT_EQ("", itest::Describe(boxes.Stop()));
    EXPECT_EQ(OWN, itest::VersionOf(tree_.Copy()));
    EXPECT_EQ("start", tree_.Events());
}

// A Winamp that takes 12 s over the play command: the export returns after
// 10 s, before Winamp has taken it, with the copy done.
TEST_F(InstallSlowTest, PlayCommandNotTakenInTime) {
    Control control;
    control.playMs = 12000;
    ASSERT_TRUE(tree_.AddProgram(control));
    itest::Library lib;
    ASSERT_TRUE(lib.Load(tree_, OWN));
    itest::Boxes boxes;
    EXPECT_EQ(1, lib.Register(0x31));
    EXPECT_EQ("", itest::Describe(boxes.Stop()));
    EXPECT_EQ(OWN, itest::VersionOf(tree_.Copy()));
    EXPECT_EQ(1, tree_.Count("start"));
    EXPECT_EQ(0, tree_.Count("play"));
}

}  // namespace
