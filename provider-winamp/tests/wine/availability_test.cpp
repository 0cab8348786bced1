// The availability check against a test Winamp folder named in the private
// prefix's registry (HKCU "SOFTWARE\Winamp"), restored afterwards.
#include <gtest/gtest.h>

#include <vector>

#include "common/handle.h"
#include "common/window.h"
#include "protocol/infoserver.h"
#include "provider-winamp/resource.h"
#include "provider-winamp/tests/winamp_items.h"
#include "testkit/wine_support.h"

namespace {

bool German() { return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_GERMAN; }
// 0 falls to the default: no check has failed yet, so "Title" is expected to be empty.
std::string StatusText(int32_t r) {
    switch (r) {
    case -1:
        return German() ? "Winamp ist nicht installiert" : "Winamp not found";
    case -2:
        return German() ? "Das Verdalis Server-Plugin f\xFCr Winamp ist nicht installiert"
                        : "Winamp plugin for Verdals is not installed";
    case -3:
        return German() ? "Winamp ist nicht gestartet" : "Winamp is not running";
    default:
        return "";
    }
}

using RegistryGuard = kvwtest::WinampRegistryGuard;

// A window of Winamp's main window class in this process.
class WinampWindow {
public:
    WinampWindow() { window_.Create(GetModuleHandleA(nullptr), {"Winamp v1.x", "Winamp", 0}, kv::WindowHandler()); }
    void Close() { window_.Destroy(); }
    HWND Get() const { return window_.get(); }

private:
    kv::BoundWindow window_;
};

// Members are destroyed in reverse order, so registry_ outlives the folder and the provider. A new
// fixture is made for each test, which is why status_ starts at 0 again.
class AvailabilityTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.Create("kvwinamp"));
        root_ = folder_.Root();
        dir_ = folder_.Dir();
        ASSERT_TRUE(host_.Load(kvtest::DistPath("kvWinamp.dll")));
        ASSERT_TRUE(host_.Subscribe());
    }
    void TearDown() override { host_.Unload(); }
    // Makes an empty file below dir_, which ends in a backslash. The handle is closed on return;
    // with share mode 0 an open one would block the later DeleteFileA. A failed ASSERT here leaves
    // this helper but not the test.
    void AddFile(const char* name) {
        const kv::UniqueFile f(
            CreateFileA((dir_ + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        ASSERT_TRUE(f);
    }
    // A negative result becomes the status shown in "Title"; 0 leaves the
    // status as it was.
    void ExpectCheck(int32_t result, const char* what) {
        EXPECT_EQ(result, host_.Check()) << what;
        EXPECT_EQ(result, host_.Call(kv::PPC_UPDATE, 0x100)) << what;  // the same check, low byte 0
        // After -1 and then 0, status_ is still -1, so "Title" must go on showing the text for -1.
        if (result < 0) status_ = result;
        EXPECT_EQ(StatusText(status_), host_.Text("Title")) << what;
    }

    RegistryGuard registry_;
    kvwtest::TestWinampFolder folder_;
    kvwtest::WinampProvider host_;
    std::string root_, dir_;
    int32_t status_ = 0;
};

TEST_F(AvailabilityTest, EachResult) {
    RegistryGuard::Remove();
    ExpectCheck(-1, "no key");
    // The window stays up through the next steps, so their failures cannot come from Winamp not
    // running.
    WinampWindow winamp;
    ASSERT_NE(nullptr, winamp.Get());
    ASSERT_TRUE(RegistryGuard::Set(dir_));
    ExpectCheck(-1, "no winamp.exe, window there");
    AddFile("plugins\\gen_KvLCDSrv.dll");
    ExpectCheck(-1, "plug-in but no winamp.exe");
    AddFile("winamp.exe");
    ExpectCheck(0, "everything there");
    ASSERT_TRUE(DeleteFileA((dir_ + "plugins\\gen_KvLCDSrv.dll").c_str()));
    ExpectCheck(-2, "no plug-in, window there");
    winamp.Close();
    // Two conditions fail here, and the missing plug-in outranks the missing window.
    ExpectCheck(-2, "no plug-in, no window");
    AddFile("plugins\\GEN_KVLCDSRV.DLL");  // names match without regard to case
    ExpectCheck(-3, "not running");
    WinampWindow again;
    // Running again but not connected: 0, and "Title" keeps the last status text.
    EXPECT_EQ(0, host_.Check());
    EXPECT_EQ(StatusText(-3), host_.Text("Title"));
    // Values after a check.
    EXPECT_EQ(-2, host_.Int("Length (sec.)"));
    // No server has sent a status, so 128, 44 and the pictures below are the values the check
    // itself puts in.
    EXPECT_EQ(128, host_.Int("kBit"));
    EXPECT_EQ(44, host_.Int("kHz"));
    EXPECT_EQ(IDB_STOP, kvwtest::WhichPicture(host_.Bitmap("State")));
    EXPECT_EQ(IDB_REPEAT, kvwtest::WhichPicture(host_.Bitmap("Repeat")));
    EXPECT_EQ(IDB_SHUFFLE, kvwtest::WhichPicture(host_.Bitmap("Shuffle")));
    EXPECT_EQ(IDB_STEREO, kvwtest::WhichPicture(host_.Bitmap("Channels")));
    EXPECT_EQ(IDB_BEAT_BASE, kvwtest::WhichPicture(host_.Bitmap("Beat visualization")));
    // The pictures are loaded once: the same handles after every check.
    const HBITMAP state = host_.Bitmap("State");
    host_.Check();
    EXPECT_EQ(state, host_.Bitmap("State"));
}

// The window is there throughout, so the results depend on the files and the registry value alone.
// Directories take the names of the two files in turn, because a test for mere existence would
// accept them.
TEST_F(AvailabilityTest, FoldersThatDoNotCount) {
    WinampWindow winamp;
    AddFile("plugins\\gen_KvLCDSrv.dll");
    ASSERT_TRUE(CreateDirectoryA((dir_ + "winamp.exe").c_str(), nullptr));  // a folder, not a file
    ASSERT_TRUE(RegistryGuard::Set(dir_));
    ExpectCheck(-1, "winamp.exe is a folder");
    ASSERT_TRUE(RemoveDirectoryA((dir_ + "winamp.exe").c_str()));
    AddFile("winamp.exe");
    ASSERT_TRUE(DeleteFileA((dir_ + "plugins\\gen_KvLCDSrv.dll").c_str()));
    ASSERT_TRUE(CreateDirectoryA((dir_ + "plugins\\gen_KvLCDSrv.dll").c_str(), nullptr));
    ExpectCheck(-2, "the plug-in is a folder");
    ASSERT_TRUE(RemoveDirectoryA((dir_ + "plugins\\gen_KvLCDSrv.dll").c_str()));
    AddFile("plugins\\gen_KvLCDSrv.dll");

    // The value's forms: without a backslash, without its NUL, with wildcards.
    ASSERT_TRUE(RegistryGuard::Set(dir_.substr(0, dir_.size() - 1)));
    ExpectCheck(0, "no trailing backslash");
    const std::string bare = dir_.substr(0, dir_.size() - 1);
    // The size leaves out the terminator, so the reader has to end the text itself.
    ASSERT_TRUE(RegistryGuard::SetRaw(REG_SZ, bare.data(), static_cast<DWORD>(bare.size())));
    ExpectCheck(0, "stored without its NUL");
    ASSERT_TRUE(RegistryGuard::SetRaw(REG_BINARY, dir_.data(), static_cast<DWORD>(dir_.size())));
    ExpectCheck(0, "any type is read as text");
    // The ? would match the real folder if the value were passed to a file search as it stands.
    ASSERT_TRUE(RegistryGuard::Set(root_ + "Wina?p\\"));
    ExpectCheck(-1, "a wildcard names no folder");

    // Empty and relative folders: nothing is looked for in the current folder.
    char cwd[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, cwd);
    // With the current folder holding both files, an empty value joined to "winamp.exe" would find
    // them; -1 shows that it is refused.
    ASSERT_TRUE(SetCurrentDirectoryA(dir_.c_str()));
    ASSERT_TRUE(RegistryGuard::Set(""));
    ExpectCheck(-1, "empty value");
    // From the parent folder the relative name "Winamp" would resolve, so -1 again means refused
    // and not missing.
    ASSERT_TRUE(SetCurrentDirectoryA(root_.c_str()));
    ASSERT_TRUE(RegistryGuard::Set("Winamp"));
    ExpectCheck(-1, "relative folder");
    // substr(3) drops the drive and its backslash: "C:\Temp\Winamp\" becomes "\Temp\Winamp\",
    // which is rooted but names no drive.
    ASSERT_TRUE(RegistryGuard::Set("\\" + dir_.substr(3)));
    ExpectCheck(-1, "folder relative to the current drive");
    RegistryGuard::Remove();
    ExpectCheck(-1, "no key, current folder holds winamp.exe");
    // The current folder belongs to the whole process, so later tests would inherit it.
    SetCurrentDirectoryA(cwd);
}

TEST_F(AvailabilityTest, CheckWhileConnectedClearsTheTrackTexts) {
    WinampWindow winamp;
    AddFile("winamp.exe");
    AddFile("plugins\\gen_KvLCDSrv.dll");
    ASSERT_TRUE(RegistryGuard::Set(dir_));
    kvwtest::ServerProcess server;
    ASSERT_TRUE(server.Start());
    kvwtest::Fence fence;
    ExpectCheck(0, "before connecting");
    ASSERT_EQ(0, host_.Attach());
    // Seven entries are the connect and six requests. Data counts only from a server the provider
    // has connected to, so nothing is sent before they are in.
    ASSERT_TRUE(kvtest::PumpUntil([&] { return server.Remote().Log().size() >= 7; }, 5000));
    // The track length is 200 seconds, 3 * 60 + 20, which "Length" shows as 00:03:20.
    const kv::PlayerStatus s = {0, 0, 0, 0, 0, 200, 100, 1, 48, 256, 1};
    ASSERT_TRUE(server.Remote().Record(kv::ISD_STATUS, &s, sizeof s));
    ASSERT_TRUE(server.Remote().Text(kv::ISD_TITLE, "Song"));
    ASSERT_TRUE(server.Remote().Text(kv::ISD_ARTIST, "Band"));
    ASSERT_TRUE(server.Remote().Text(kv::ISD_ALBUM, "Record"));
    // A posted message is handled later than the call returns, hence the fence before the items
    // are read.
    ASSERT_TRUE(server.Remote().Post(kv::WM_INFOSERVER_VALUE, kv::ISD_BEAT, 50));
    ASSERT_TRUE(fence.Pass());
    ASSERT_EQ("00:03:20", host_.Text("Length"));
    ASSERT_EQ(100, host_.Int("Beat level (%)"));
    const HBITMAP drawn = host_.Bitmap("Beat visualization");
    EXPECT_EQ(0, host_.Check());
    for (const char* item : {"Title", "Artist", "Album", "Length"})
        EXPECT_EQ("", host_.Text(item)) << item;
    EXPECT_EQ(-2, host_.Int("Length (sec.)"));
    EXPECT_EQ(100, host_.Int("Beat level (%)"));
    // GetObjectType answers 0 for a handle that no longer names an object: the check has deleted
    // the drawn picture.
    EXPECT_EQ(0u, GetObjectType(drawn));
    EXPECT_EQ(IDB_BEAT_BASE, kvwtest::WhichPicture(host_.Bitmap("Beat visualization")));
    // The server's next texts come through again.
    ASSERT_TRUE(server.Remote().Text(kv::ISD_TITLE, "Song"));
    EXPECT_EQ("Song", host_.Text("Title"));
}

}  // namespace
