// A Winamp that quits and frees the plug-in inside its own window procedure,
// in a message that came through the plug-in's subclass (or while the about
// box's loop runs): that frame returns into the library after the free, so
// the library must stay loaded. This test program is that Winamp.
#include <windows.h>

#include <gtest/gtest.h>

#include "common/guard.h"
#include "common/handle.h"
#include "common/window.h"
#include "testkit/testutil.h"

namespace {

struct Descriptor {
    int32_t version;
    const char* description;
    int32_t (*init)();
    void (*config)();
    void (*quit)();
    HWND parentWindow;
    HINSTANCE instance;
};

kv::UniqueModule plugin;
Descriptor* desc;
HWND host;

// A fault ends the test program at once, without a debugger.
LONG WINAPI EndOnFault(EXCEPTION_POINTERS*) {
    TerminateProcess(GetCurrentProcess(), 3);
    return EXCEPTION_EXECUTE_HANDLER;
}

LRESULT CALLBACK HostProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    return kv::Guarded<LRESULT>(0, [&]() -> LRESULT {
        if (m == WM_CLOSE) {
            desc->quit();
            plugin.reset();
            DestroyWindow(w);
            return 0;
        }
        if (m == WM_USER) return 0;
        return DefWindowProcA(w, m, wp, lp);
    });
}

// Closes a message box of this process that is still open.
void CALLBACK CloseBox(HWND, UINT, UINT_PTR, DWORD) {
    HWND box = FindWindowA("#32770", nullptr);
    DWORD pid = 0;
    if (box) GetWindowThreadProcessId(box, &pid);
    if (box && pid == GetCurrentProcessId()) PostMessageA(box, WM_COMMAND, IDOK, 0);
}

class UnloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetUnhandledExceptionFilter(EndOnFault);
        HINSTANCE instance = GetModuleHandleA(nullptr);
        ASSERT_TRUE(kv::EnsureWindowClass(instance, "KvUnloadHost", HostProc));
        host = CreateWindowExA(0, "KvUnloadHost", "", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr);
        ASSERT_NE(nullptr, host);
        plugin.reset(LoadLibraryA(kvtest::DistPath("gen_KvLCDSrv.dll").c_str()));
        ASSERT_TRUE(plugin);
        auto get = reinterpret_cast<Descriptor* (*)()>(
            reinterpret_cast<void*>(GetProcAddress(plugin.get(), "winampGetGeneralPurposePlugin")));
        ASSERT_NE(nullptr, get);
        desc = get();
        desc->parentWindow = host;
        desc->instance = plugin.get();
        desc->init();
        ASSERT_NE(reinterpret_cast<LONG_PTR>(HostProc), GetWindowLongPtrA(host, GWLP_WNDPROC)) << "not subclassed";
    }
    static bool Mapped() { return GetModuleHandleA("gen_KvLCDSrv.dll") != nullptr; }
};

TEST_F(UnloadTest, QuitAndFreeOutsideAnyMessageUnloads) {
    desc->quit();
    EXPECT_EQ(reinterpret_cast<LONG_PTR>(HostProc), GetWindowLongPtrA(host, GWLP_WNDPROC));
    plugin.reset();
    EXPECT_FALSE(Mapped());
    DestroyWindow(host);
}

TEST_F(UnloadTest, QuitAndFreeInsideTheSubclassedProcedureKeepsTheLibrary) {
    SendMessageA(host, WM_CLOSE, 0, 0);  // would fault on the return into the freed library
    EXPECT_FALSE(IsWindow(host));
    EXPECT_TRUE(Mapped());
    kvtest::PumpFor(100);
}

TEST_F(UnloadTest, QuitAndFreeWhileTheAboutBoxIsOpenKeepsTheLibrary) {
    PostMessageA(host, WM_CLOSE, 0, 0);  // handled by the box's loop
    UINT_PTR fallback = SetTimer(nullptr, 0, 3000, CloseBox);
    desc->config();
    KillTimer(nullptr, fallback);
    EXPECT_FALSE(IsWindow(host));
    EXPECT_TRUE(Mapped());
}

}  // namespace
