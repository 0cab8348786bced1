// The install state as the library's query flag reports it, against a test
// Winamp folder named in the private prefix's registry (restored afterwards)
// and the stand-in winamp.exe.
#include <windows.h>

#include <gtest/gtest.h>

#include "winamp-infoserver/tests/wine/install_support.h"

namespace {

using itest::Control;
using itest::Hex;

constexpr int32_t QUERY = 4;

class InstallStateTest : public ::testing::Test {
protected:
    // Both exports answer a query with the same state.
    int32_t Query(const itest::Library& lib) {
        const int32_t state = lib.Register(QUERY);
        EXPECT_EQ(Hex(state), Hex(lib.Unregister(QUERY)));
        return state;
    }
    void AddFolder(const std::string& path) { ASSERT_TRUE(CreateDirectoryA(path.c_str(), nullptr)) << path; }

    itest::WinampKey key_;
    itest::InstallTree tree_;
};

TEST_F(InstallStateTest, FolderValueForms) {
    itest::Library lib;
    ASSERT_TRUE(lib.Load(tree_));
    ASSERT_TRUE(tree_.AddProgram());
    const std::string dir = tree_.Winamp();
    const std::string bare = dir.substr(0, dir.size() - 1);
    char previous[MAX_PATH];
    ASSERT_NE(0u, GetCurrentDirectoryA(MAX_PATH, previous));
    ASSERT_TRUE(SetCurrentDirectoryA(tree_.Root().c_str()));  // relative names would find the folder from here
    const auto back = kv::OnScopeExit([&] { SetCurrentDirectoryA(previous); });
    struct Case {
        const char* what;
        std::string bytes;  // the value as stored, with or without its NUL
        int32_t state;
    } cases[] = {
        {"trailing backslash", dir + '\0', 0x04},
        {"backslash added", bare + '\0', 0x04},
        {"no NUL", bare, 0x04},
        {"no NUL, backslash kept", dir, 0x04},
        {"bytes after the NUL", bare + '\0' + "\\junk", 0x04},
        {"empty", std::string(1, '\0'), 0x02},
        {"no characters", std::string(), 0x02},
        {"relative", std::string("Winamp\\") + '\0', 0x02},
        {"rooted without a drive", dir.substr(2) + '\0', 0x02},
        {"drive-relative", dir.substr(0, 2) + "Winamp" + '\0', 0x02},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(itest::WinampKey::SetRaw(REG_SZ, c.bytes.data(), static_cast<DWORD>(c.bytes.size()))) << c.what;
        EXPECT_EQ(Hex(c.state), Hex(Query(lib))) << c.what;
    }
    itest::WinampKey::Remove();
    EXPECT_EQ(Hex(0x02), Hex(Query(lib))) << "no key";
}

TEST_F(InstallStateTest, FilesThatCount) {
    itest::Library lib;
    ASSERT_TRUE(lib.Load(tree_));
    ASSERT_TRUE(itest::WinampKey::Set(tree_.Winamp()));
    AddFolder(tree_.Program());
    EXPECT_EQ(Hex(0x02), Hex(Query(lib))) << "a folder named winamp.exe";
    ASSERT_TRUE(RemoveDirectoryA(tree_.Program().c_str()));
    ASSERT_TRUE(tree_.AddProgram());
    AddFolder(tree_.Copy());
    EXPECT_EQ(Hex(0x04), Hex(Query(lib))) << "a folder named like the copy";
    ASSERT_TRUE(RemoveDirectoryA(tree_.Copy().c_str()));
    // The copy's name matches without regard to case; the dist library's own
    // version is older than 1.6.0.0.
    ASSERT_TRUE(
        CopyFileA(itest::Fixture("1.6.0.0").c_str(), (tree_.Winamp() + "plugins\\GEN_kvlcdsrv.DLL").c_str(), FALSE));
    EXPECT_EQ(Hex(0x10), Hex(Query(lib))) << "newer copy under another letter case";
}

TEST_F(InstallStateTest, VersionComparisons) {
    ASSERT_TRUE(itest::WinampKey::Set(tree_.Winamp()));
    ASSERT_TRUE(tree_.AddProgram());
    struct Case {
        const char* own;
        const char* installed;
        int32_t state;
    } cases[] = {
        {"1.6.0.2", "1.6.0.1", 0x08}, {"1.6.0.2", "1.7.0.0", 0x10}, {"1.6.0.0", "1.5.9.9", 0x08},
        {"1.6.0.2", "1.6.0.2", 0x00}, {"1.6.0.2", "none", 0x00},
    };
    for (const Case& c : cases) {
        itest::Library lib;
        ASSERT_TRUE(lib.Load(tree_, c.own)) << c.own;
        ASSERT_EQ(c.own, itest::VersionOf(lib.Path()));
        ASSERT_TRUE(tree_.Install(itest::Fixture(c.installed)));
        EXPECT_EQ(Hex(c.state), Hex(Query(lib))) << "own " << c.own << ", installed " << c.installed;
    }
    // A fixed record without its signature, or shorter than the record, gives no comparison.
    itest::Library lib;
    ASSERT_TRUE(lib.Load(tree_, "1.6.0.0"));
    for (itest::Spoil how : {itest::Spoil::Signature, itest::Spoil::Length}) {
        ASSERT_TRUE(tree_.Install(itest::Fixture("1.5.9.9")));
        ASSERT_EQ(Hex(0x08), Hex(Query(lib)));
        ASSERT_TRUE(itest::SpoilVersionRecord(tree_.Copy(), how));
        EXPECT_EQ(Hex(0x00), Hex(Query(lib))) << (how == itest::Spoil::Signature ? "signature" : "length");
    }
}

// A copy loaded under another file name still finds its own file: the version
// test works and the copy is written from it.
TEST_F(InstallStateTest, LoadedUnderAnotherName) {
    ASSERT_TRUE(itest::WinampKey::Set(tree_.Winamp()));
    ASSERT_TRUE(tree_.AddProgram());
    ASSERT_TRUE(tree_.Install(itest::Fixture("1.6.0.1")));
    itest::Library lib;
    ASSERT_TRUE(lib.Load(tree_, "1.6.0.2", "kvsetup.dll"));
    EXPECT_EQ(Hex(0x08), Hex(Query(lib)));
    itest::Boxes boxes;
    EXPECT_EQ(1, lib.Register(1));
    EXPECT_TRUE(boxes.Stop().empty());
    EXPECT_EQ("1.6.0.2", itest::VersionOf(tree_.Copy()));
    EXPECT_EQ(Hex(0x00), Hex(Query(lib)));
}

TEST_F(InstallStateTest, WinampRunning) {
    itest::Library lib;
    ASSERT_TRUE(lib.Load(tree_, "1.6.0.2"));
    ASSERT_TRUE(itest::WinampKey::Set(tree_.Winamp()));
    Control control;
    ASSERT_TRUE(tree_.AddProgram(control));
    ASSERT_NE(nullptr, tree_.StartWinamp());
    struct Case {
        const char* what;
        int playState;
        const char* installed;  // null: no copy
        bool program;
        int32_t state;
    } cases[] = {
        {"copy missing, stopped", 0, nullptr, true, 0x24},  {"copy missing, paused", 3, nullptr, true, 0x24},
        {"copy missing, playing", 1, nullptr, true, 0x124}, {"equal copy, paused", 3, "1.6.0.2", true, 0x20},
        {"older copy, playing", 1, "1.6.0.1", true, 0x128}, {"no winamp.exe, playing", 1, "1.6.0.1", false, 0x122},
    };
    for (const Case& c : cases) {
        control.playState = c.playState;
        ASSERT_TRUE(tree_.Script(control));
        DeleteFileA(tree_.Copy().c_str());
        if (c.installed) {
            ASSERT_TRUE(tree_.Install(itest::Fixture(c.installed)));
        }
        // Without winamp.exe the folder named is the setup folder.
        ASSERT_TRUE(itest::WinampKey::Set(c.program ? tree_.Winamp() : tree_.Setup()));
        EXPECT_EQ(Hex(c.state), Hex(Query(lib))) << c.what;
    }
}

// A Winamp that does not answer the play-state request in time counts as
// running and not playing.
TEST_F(InstallStateTest, PlayStateNotAnswered) {
    itest::Library lib;
    ASSERT_TRUE(lib.Load(tree_));
    ASSERT_TRUE(itest::WinampKey::Set(tree_.Winamp()));
    Control control;
    ASSERT_TRUE(tree_.AddProgram(control));
    ASSERT_NE(nullptr, tree_.StartWinamp());
    control.playState = 1;
    control.answerMs = 7000;
    ASSERT_TRUE(tree_.Script(control));
    EXPECT_EQ(Hex(0x24), Hex(lib.Register(QUERY)));
}

}  // namespace
