// DllRegisterPlugin and DllUnregisterPlugin over their flags, with the
// stand-in winamp.exe in a test Winamp folder (named in the private prefix's
// registry, restored afterwards) and every message box answered here.
#include <windows.h>

#include <gtest/gtest.h>

#include "winamp-infoserver/tests/wine/install_support.h"

namespace {

using itest::Control;
using itest::Hex;

const char OWN[] = "1.6.0.2";

// The boxes as Describe gives them.
const std::string QUESTION_MISSING =
    "LCD-Display Winamp plugin installation|Winamp was found on you computer.\nIn order to display informations "
    "from\nWinamp on the LCD-Display, you need\nto install a special plugin.\nDo you wish to install this plugin "
    "now?|YN|question";
const std::string QUESTION_OLDER =
    "LCD-Display Winamp plugin installation|An older version of the Winamp plugin\nfor the LCD-Display is already "
    "installed\non your computer and must be updated.\nDo you wish to update the plugin now?|YN|question";
const std::string NOTICE =
    "LCD-Display Winamp plugin uninstallation|In order to uninstall the LCD-Display\nplugin for Winamp, Winamp must "
    "be restarted.|O|";

// Events of the stand-in's log (program_control.h): what happened to Winamp.
const char RAN[] = "start window state";   // running when the export looked
const char CLOSED[] = " close gone exit";  // closed by the export
const char STARTED[] = " start window";    // started by the export
const char NONE[] = "";

// Started by the export while it was not running.
std::string Started() { return STARTED + 1; }

struct Flow {
    const char* what;
    bool unregister;
    int32_t flags;
    const char* installed;  // fixture of the copy before the call, null: none
    int running;            // -1 not running, else its play state
    int answer;             // the button pressed on a box
    int32_t result;
    std::string boxes;
    std::string events;
    const char* after;  // version of the copy after the call, null: no copy
};

class InstallFlowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(itest::WinampKey::Set(tree_.Winamp()));
        ASSERT_TRUE(tree_.AddProgram());
    }
    void Run(const Flow& f) {
        SCOPED_TRACE(f.what);
        itest::InstallTree tree;
        ASSERT_TRUE(itest::WinampKey::Set(tree.Winamp()));
        Control control;
        control.playState = f.running < 0 ? 0 : f.running;
        ASSERT_TRUE(tree.AddProgram(control));
        if (f.installed) {
            ASSERT_TRUE(tree.Install(itest::Fixture(f.installed)));
        }
        if (f.running >= 0) {
            ASSERT_NE(nullptr, tree.StartWinamp());
        }
        itest::Library lib;
        ASSERT_TRUE(lib.Load(tree, OWN));
        itest::Boxes boxes(f.answer);
        const int32_t result = f.unregister ? lib.Unregister(f.flags) : lib.Register(f.flags);
        EXPECT_EQ(Hex(f.result), Hex(result));
        EXPECT_EQ(f.boxes, itest::Describe(boxes.Stop()));
        EXPECT_EQ(f.events, tree.Events());
        EXPECT_EQ(f.after ? f.after : "none", itest::FileThere(tree.Copy()) ? itest::VersionOf(tree.Copy()) : "none");
    }

    itest::WinampKey key_;
    itest::InstallTree tree_;
};

std::string S(const char* a, const char* b = "", const char* c = "", const char* d = "") {
    return std::string(a) + b + c + d;
}

TEST_F(InstallFlowTest, RegisterTable) {
    const Flow flows[] = {
        {"missing, playing, Yes", false, 0, nullptr, 1, IDYES, 1, QUESTION_MISSING, S(RAN, CLOSED, STARTED, " play"),
         OWN},
        {"missing, playing, No", false, 0, nullptr, 1, IDNO, -0x124, QUESTION_MISSING, RAN, nullptr},
        {"older, silent, no restart", false, 1 | 8, "1.6.0.1", 0, IDOK, 1, "", S(RAN, CLOSED), OWN},
        {"older, running, asked", false, 0, "1.6.0.1", 0, IDYES, 1, QUESTION_OLDER, S(RAN, CLOSED, STARTED), OWN},
        {"older, running, declined", false, 0, "1.6.0.1", 3, IDNO, -0x28, QUESTION_OLDER, RAN, "1.6.0.1"},
        {"older, silent, playing", false, 1, "1.6.0.1", 1, IDOK, 1, "", S(RAN, CLOSED, STARTED, " play"), OWN},
        {"missing, start and play", false, 0x30, nullptr, -1, IDYES, 1, QUESTION_MISSING, Started() + " play", OWN},
        {"missing, start, no restart wins", false, 0x18, nullptr, -1, IDYES, 1, QUESTION_MISSING, NONE, OWN},
        {"missing, silent, start", false, 0x11, nullptr, -1, IDOK, 1, "", Started(), OWN},
        {"play asked, not running", false, 0x21, nullptr, -1, IDOK, 1, "", NONE, OWN},
        {"running, play asked", false, 0x21, "1.5.9.9", 0, IDOK, 1, "", S(RAN, CLOSED, STARTED, " play"), OWN},
        {"newer", false, 0, "1.7.0.0", 1, IDYES, 1, "", RAN, "1.7.0.0"},
        {"equal", false, 0x30, OWN, -1, IDYES, 1, "", NONE, OWN},
        {"no comparison", false, 0, "none", -1, IDYES, 1, "", NONE, "none"},
        {"query", false, 4, nullptr, 1, IDYES, 0x124, "", RAN, nullptr},
    };
    for (const Flow& f : flows)
        Run(f);
}

TEST_F(InstallFlowTest, UnregisterTable) {
    const Flow flows[] = {
        {"running, playing", true, 0, OWN, 1, IDOK, 1, NOTICE, S(RAN, CLOSED, STARTED, " play"), nullptr},
        {"running, silent", true, 1, "1.6.0.1", 0, IDOK, 1, "", S(RAN, CLOSED, STARTED), nullptr},
        {"running, no restart", true, 8, OWN, 1, IDOK, 1, NOTICE, S(RAN, CLOSED), nullptr},
        {"newer, not running", true, 1, "1.7.0.0", -1, IDOK, 1, "", NONE, nullptr},
        {"start and play have no effect", true, 0x30, OWN, -1, IDOK, 1, "", NONE, nullptr},
        {"copy missing, running", true, 0, nullptr, 1, IDOK, 1, "", RAN, nullptr},
        {"query", true, 4, "1.6.0.1", 3, IDOK, 0x28, "", RAN, "1.6.0.1"},
    };
    for (const Flow& f : flows)
        Run(f);
}

TEST_F(InstallFlowTest, NoWinamp) {
    ASSERT_TRUE(DeleteFileA(tree_.Program().c_str()));
    itest::Library lib;
    ASSERT_TRUE(lib.Load(tree_, OWN));
    itest::Boxes boxes;
    EXPECT_EQ(Hex(0x02), Hex(lib.Register(4)));
    EXPECT_EQ(Hex(-0x02), Hex(lib.Register(0)));
    EXPECT_EQ(1, lib.Unregister(0));
    EXPECT_EQ(1, lib.RegisterServer());
    EXPECT_EQ(1, lib.UnregisterServer());
    EXPECT_EQ("", itest::Describe(boxes.Stop()));
    EXPECT_FALSE(itest::FileThere(tree_.Copy()));
}

// Nothing to delete: no box and none of the pauses before a deletion attempt.
TEST_F(InstallFlowTest, UnregisterWithoutCopyTakesNoPause) {
    itest::Library lib;
    ASSERT_TRUE(lib.Load(tree_, OWN));
    itest::Boxes boxes;
    const DWORD start = GetTickCount();
    EXPECT_EQ(1, lib.Unregister(0));
    EXPECT_LT(GetTickCount() - start, 1000u);
    EXPECT_EQ("", itest::Describe(boxes.Stop()));
}

// The server wrappers show no box; registration reports a copy that failed
// and nothing else.
TEST_F(InstallFlowTest, ServerWrappers) {
    itest::Library lib;
    ASSERT_TRUE(lib.Load(tree_, OWN));
    itest::Boxes boxes;
    ASSERT_TRUE(tree_.Install(itest::Fixture("1.6.0.1")));
    {
        kv::UniqueFile held = itest::HoldFile(tree_.Copy());
        ASSERT_TRUE(held);
        EXPECT_EQ(Hex(-0x48), Hex(lib.RegisterServer())) << "copy failed";
    }
    EXPECT_EQ("1.6.0.1", itest::VersionOf(tree_.Copy()));
    EXPECT_EQ(1, lib.RegisterServer()) << "older copy replaced";
    EXPECT_EQ(OWN, itest::VersionOf(tree_.Copy()));
    EXPECT_EQ(1, lib.RegisterServer()) << "nothing to do";
    ASSERT_NE(nullptr, tree_.StartWinamp());
    EXPECT_EQ(1, lib.UnregisterServer());
    EXPECT_FALSE(itest::FileThere(tree_.Copy()));
    EXPECT_EQ(S(RAN, CLOSED, STARTED), tree_.Events()) << "started again";
    EXPECT_EQ(1, lib.RegisterServer()) << "copy missing, Winamp running";
    EXPECT_EQ(OWN, itest::VersionOf(tree_.Copy()));
    EXPECT_EQ(S(RAN, CLOSED, STARTED, " state close gone exit start window"), tree_.Events());
    EXPECT_EQ("", itest::Describe(boxes.Stop()));
}

// A copy that fails: the error box with the system's text, the failure bit in
// the result, and Winamp started all the same.
TEST_F(InstallFlowTest, CopyHeldOpen) {
    itest::Library lib;
    ASSERT_TRUE(lib.Load(tree_, OWN));
    ASSERT_TRUE(tree_.Install(itest::Fixture("1.6.0.1")));
    kv::UniqueFile held = itest::HoldFile(tree_.Copy());
    ASSERT_TRUE(held);
    {
        itest::Boxes boxes(IDYES);
        EXPECT_EQ(Hex(-0x48), Hex(lib.Register(0x02))) << "no error box";
        EXPECT_EQ(QUESTION_OLDER, itest::Describe(boxes.Stop()));
        EXPECT_EQ(NONE, tree_.Events());
    }
    {
        itest::Boxes boxes;
        EXPECT_EQ(Hex(-0x48), Hex(lib.Register(0x11)));
        EXPECT_EQ(itest::ErrorBox(ERROR_SHARING_VIOLATION), itest::Describe(boxes.Stop()));
        EXPECT_EQ(Started(), tree_.Events());
    }
    held.reset();
    EXPECT_EQ("1.6.0.1", itest::VersionOf(tree_.Copy()));
}

// The closing Winamp gives its copy free only a while after its window is
// gone: the copy is tried again until it works.
TEST_F(InstallFlowTest, CopyRetriedWhileWinampEnds) {
    Control control;
    control.hold = 1;
    control.lingerMs = 2500;
    control.playState = 1;
    ASSERT_TRUE(tree_.AddProgram(control));
    ASSERT_TRUE(tree_.Install(itest::Fixture("1.6.0.1")));
    ASSERT_NE(nullptr, tree_.StartWinamp());
    itest::Library lib;
    ASSERT_TRUE(lib.Load(tree_, OWN));
    itest::Boxes boxes;
    EXPECT_EQ(1, lib.Register(1));
    EXPECT_EQ("", itest::Describe(boxes.Stop()));
    EXPECT_EQ(OWN, itest::VersionOf(tree_.Copy()));
    EXPECT_EQ(S(RAN, CLOSED, STARTED, " play"), tree_.Events());
}

// Winamp's window may come late after its start, and goes late after WM_CLOSE.
TEST_F(InstallFlowTest, SlowWinamp) {
    Control control;
    control.playState = 1;
    control.closeMs = 1200;
    ASSERT_TRUE(tree_.AddProgram(control));
    ASSERT_NE(nullptr, tree_.StartWinamp());
    control.windowMs = 1500;
    ASSERT_TRUE(tree_.Script(control));
    itest::Library lib;
    ASSERT_TRUE(lib.Load(tree_, OWN));
    itest::Boxes boxes;
    EXPECT_EQ(1, lib.Register(1));
    EXPECT_EQ(OWN, itest::VersionOf(tree_.Copy()));
    EXPECT_EQ(S(RAN, CLOSED, STARTED, " play"), tree_.Events());
    EXPECT_EQ("", itest::Describe(boxes.Stop()));
}

}  // namespace
