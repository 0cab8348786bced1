// The plug-in's entry and lifetime: the descriptor, init and quit in every
// order, a foreign subclass on top of the plug-in's, the about box, and a
// Winamp that hands over no window.
#include "winamp-infoserver/tests/wine/fixture.h"

namespace wt {
namespace {

using LifecycleTest = InfoServerTest;
using S = std::vector<std::string>;

std::vector<HWND> ServerWindows(DWORD pid) { return WindowsOf(pid, nullptr, "TWinAMPCtrl"); }

// Gives the box its text and caption and shows it, a while after it was made.
void CALLBACK FillBox(HWND box, UINT, UINT_PTR id, DWORD) {
    kv::Guarded([&] {
        KillTimer(box, id);
        SetDlgItemTextA(box, 0xFFFF, "Box text");
        SetWindowTextA(box, "Box caption");
        ShowWindow(box, SW_SHOWNOACTIVATE);
    });
}

// The dialog helper hands a box out only once it is shown with its text.
TEST(DialogHelper, WaitsUntilTheBoxIsShownWithItsText) {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    kv::UniqueWindow box(
        CreateWindowExA(0, "#32770", "", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr, instance, nullptr));
    ASSERT_TRUE(box);
    ASSERT_NE(nullptr, CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 0, 0, 190, 20, box.get(),
                                       reinterpret_cast<HMENU>(0xFFFF), instance, nullptr));
    ASSERT_NE(0u, SetTimer(box.get(), 1, 300, FillBox));
    EXPECT_EQ(box.get(), WaitForDialog(GetCurrentProcessId()));
    EXPECT_EQ("Box text", DialogText(box.get()));
    EXPECT_EQ("Box caption", WindowText(box.get()));
}

TEST_F(LifecycleTest, DescriptorAsWinampFindsIt) {
    ASSERT_NO_FATAL_FAILURE(StartAll({"--no-init"}));
    wa::Report r = winamp.Report();
    EXPECT_EQ(1, r.loaded) << "winampGetGeneralPurposePlugin is not exported by that name";
    EXPECT_EQ(1, r.getPluginSame);
    EXPECT_EQ(0x10, r.descVersion);
    EXPECT_STREQ("Korvantis LCD Display v1.4", r.description);
    EXPECT_EQ(0, r.parentBefore);
    EXPECT_EQ(0, r.instanceBefore);
    EXPECT_EQ(static_cast<int32_t>(H(winamp.Main())), r.parentWritten);
    EXPECT_TRUE(r.hasInit && r.hasConfig && r.hasQuit);
    EXPECT_TRUE(ServerWindows(winamp.Pid()).empty());  // nothing before init
    EXPECT_TRUE(r.wndProcIsOriginal);

    wa::CallDone done;
    ASSERT_TRUE(winamp.Call(wa::CALL_INIT, &done));
    EXPECT_EQ(1, done.called);
    EXPECT_EQ(0, done.result);
    ASSERT_NO_FATAL_FAILURE(AwaitHello());
    EXPECT_FALSE(winamp.Report().wndProcIsOriginal);  // subclassed
}

TEST_F(LifecycleTest, InitTwiceAndQuitTwice) {
    ASSERT_NO_FATAL_FAILURE(StartAll());
    wa::CallDone done;
    ASSERT_TRUE(winamp.Call(wa::CALL_INIT, &done));
    EXPECT_EQ(0, done.result);
    kvtest::PumpFor(300);
    EXPECT_EQ(S{}, Take());
    EXPECT_EQ(1u, ServerWindows(winamp.Pid()).size());
    // Still one observer: one event per command.
    ASSERT_NO_FATAL_FAILURE(Connect(a));
    winamp.SendToMain(WM_COMMAND, 40045, 0);
    EXPECT_EQ((S{Event(kv::ISE_PLAY, 0), Value(kv::ISV_BUTTON_USED, 0)}), Take());

    ASSERT_TRUE(winamp.Call(wa::CALL_QUIT));
    ASSERT_TRUE(winamp.Call(wa::CALL_QUIT));
    kvtest::PumpFor(300);
    EXPECT_EQ((S{Drop(true), Hello(nullptr)}), Take());
    EXPECT_TRUE(ServerWindows(winamp.Pid()).empty());
    wa::Report r = winamp.Report();
    EXPECT_EQ(2, r.quitCalls);
    EXPECT_TRUE(r.wndProcIsOriginal) << "Winamp's window procedure was not restored";
    EXPECT_EQ(1, winamp.SendToMain(WM_USER, 0, 104));
    winamp.SendToMain(WM_COMMAND, 40045, 0);
    EXPECT_EQ(S{}, Take());

    // Unloaded after a clean quit, Winamp goes on as before.
    ASSERT_TRUE(winamp.Unload());
    EXPECT_EQ(1, winamp.SendToMain(WM_USER, 0, 104));
    EXPECT_TRUE(winamp.Exit());
}

TEST_F(LifecycleTest, InitQuitInitServesAgainWithoutAnnouncing) {
    ASSERT_NO_FATAL_FAILURE(StartAll());
    HWND first = server;
    ASSERT_TRUE(winamp.Call(wa::CALL_QUIT));
    kvtest::PumpFor(300);
    EXPECT_EQ(S{Hello(nullptr)}, Take());
    ASSERT_TRUE(winamp.Call(wa::CALL_INIT));
    kvtest::PumpFor(500);
    EXPECT_EQ(S{}, Take()) << "a server created again is not announced";
    std::vector<HWND> windows = ServerWindows(winamp.Pid());
    ASSERT_EQ(1u, windows.size());
    server = windows[0];
    EXPECT_NE(first, server);

    // A client that starts now finds it by its broadcast connect.
    a.Post(cl::TO_BROADCAST | cl::LPARAM_SELF, nullptr, 0, kv::ISC_CONNECT, 0);
    ASSERT_TRUE(a.WaitCount(2, 5000));
    EXPECT_TRUE(winamp.Ping());
    // The broadcast reaches the client's own window too.
    EXPECT_EQ(S{Accept(server)}, Filter(a.Record(), [](const ClientRec& r) { return r.wParam != kv::ISC_CONNECT; }));
    a.Clear();
    winamp.SendToMain(WM_COMMAND, 40022, 0);
    EXPECT_EQ((S{Event(kv::ISE_REPEAT, 1), Value(kv::ISV_BUTTON_USED, 0)}), Take());
    Request(kv::ISD_FILEURL);
    EXPECT_EQ(S{Text(kv::ISD_FILEURL, "C:\\Music\\Track.mp3")}, Take());
}

// Winamp closes while the plug-in feeds a client: quit on WM_CLOSE, the
// library freed after the loop, and nothing calls into it afterwards.
TEST_F(LifecycleTest, ClosingWinampQuitsThePluginAndEndsCleanly) {
    ASSERT_NO_FATAL_FAILURE(StartAll());
    ASSERT_TRUE(winamp.SetState({{wa::ST_PLAY_STATE, 1}, {wa::ST_POSITION_MS, 3000}}));
    ASSERT_NO_FATAL_FAILURE(Connect(a));
    Request(kv::ISD_BEAT);
    ASSERT_TRUE(WaitMatching(
        a, 1, [](const ClientRec& r) { return IsValue(r, kv::ISV_POSITION); }, 5000));
    DWORD code = 0;
    EXPECT_TRUE(winamp.Exit(20000, &code)) << "exit code " << Hex(code);
    S all = Filter(a.Record(), [](const ClientRec& r) { return !IsValue(r, kv::ISD_BEAT); });
    EXPECT_EQ((S{Position(3), Drop(true), Hello(nullptr)}), all);
}

TEST_F(LifecycleTest, SubclassInstalledOnTopBeforeQuitKeepsWinampWorking) {
    ASSERT_NO_FATAL_FAILURE(StartAll());
    ASSERT_NO_FATAL_FAILURE(Connect(a));
    ASSERT_TRUE(winamp.Subclass(true));
    winamp.SendToMain(WM_COMMAND, 40045, 0);
    EXPECT_EQ((S{Event(kv::ISE_PLAY, 0), Value(kv::ISV_BUTTON_USED, 0)}), Take());

    ASSERT_TRUE(winamp.Call(wa::CALL_QUIT));
    EXPECT_EQ((S{Drop(true), Hello(nullptr)}), Take());
    EXPECT_TRUE(winamp.Report().wndProcIsTop) << "the plug-in replaced a subclass installed on top of its own";

    // The library goes away as far as Winamp knows; messages still pass
    // the foreign subclass, the plug-in's pass-through, and Winamp.
    ASSERT_TRUE(winamp.Unload());
    EXPECT_EQ(1, winamp.Report().moduleStillMapped) << "Winamp's window would call into an unloaded library";
    winamp.ClearLog();
    EXPECT_EQ(1, winamp.SendToMain(WM_USER, 0, 104));
    winamp.SendToMain(WM_COMMAND, 40047, 0);
    EXPECT_EQ(0, winamp.SendToMain(WM_USER, 0, 104));
    std::vector<wa::LogEntry> log = winamp.Log();
    size_t top = 0, inner = 0;
    for (const wa::LogEntry& e : log)
        if (e.msg == WM_COMMAND && e.wParam == 40047) ((e.flags & wa::LOG_TOP) ? top : inner)++;
    EXPECT_EQ(1u, top);
    EXPECT_EQ(1u, inner);
    EXPECT_EQ(S{}, Take());

    // The foreign subclass leaves; Winamp still works.
    ASSERT_TRUE(winamp.Subclass(false));
    EXPECT_EQ(0, winamp.SendToMain(WM_USER, 0, 104));
    winamp.SendToMain(WM_COMMAND, 40045, 0);
    EXPECT_EQ(1, winamp.SendToMain(WM_USER, 0, 104));
    EXPECT_TRUE(winamp.Alive());
    EXPECT_TRUE(winamp.Exit());
}

TEST_F(LifecycleTest, AboutBoxIsOwnedByWinampAndServingGoesOnWhileItIsOpen) {
    ASSERT_NO_FATAL_FAILURE(StartAll());
    ASSERT_NO_FATAL_FAILURE(Connect(a));
    ASSERT_TRUE(winamp.BeginCall(wa::CALL_CONFIG));
    HWND box = WaitForDialog(winamp.Pid());
    ASSERT_NE(nullptr, box) << "no about box";
    EXPECT_EQ("Korvantis LCD Display v1.0", WindowText(box));
    EXPECT_EQ(winamp.Main(), GetWindow(box, GW_OWNER));
    std::string text = DialogText(box);
    EXPECT_EQ(0u, text.rfind("KORVANTIS - ", 0)) << text;
    size_t l1 = text.find('\n'), l2 = text.find('\n', l1 + 1), l3 = text.find('\n', l2 + 1);
    ASSERT_NE(std::string::npos, l3) << text;
    EXPECT_EQ(std::string::npos, text.find('\n', l3 + 1)) << "more than four lines";
    EXPECT_EQ('\t', text[l1 + 1]);
    EXPECT_EQ(l2 + 1, l3) << "third line not empty";
    EXPECT_EQ("\t(no config needed)", text.substr(l3 + 1));

    // The server answers while the box is open.
    Request(kv::ISD_ARTIST);
    ASSERT_TRUE(a.WaitCount(1, 5000));
    EXPECT_EQ(S{Text(kv::ISD_ARTIST, "")}, Take());
    EXPECT_EQ(1, winamp.Report().configRunning);

    PostMessageA(box, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(winamp.WaitCall());
    EXPECT_EQ(0, winamp.Report().configRunning);

    // Without a server the box works too.
    ASSERT_TRUE(winamp.Call(wa::CALL_QUIT));
    ASSERT_TRUE(winamp.BeginCall(wa::CALL_CONFIG));
    box = WaitForDialog(winamp.Pid());
    ASSERT_NE(nullptr, box);
    EXPECT_EQ("Korvantis LCD Display v1.0", WindowText(box));
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(winamp.WaitCall());
}

TEST_F(LifecycleTest, WithoutAWinampWindowTheFailureIsShownAndTheServerStillServes) {
    ASSERT_NO_FATAL_FAILURE(StartAll({"--no-init", "--parent-none"}));
    ASSERT_TRUE(winamp.SetState({{wa::ST_PLAY_STATE, 1}, {wa::ST_VOLUME, 255}}));
    ASSERT_TRUE(winamp.BeginCall(wa::CALL_INIT));
    HWND box = WaitForDialog(winamp.Pid());
    ASSERT_NE(nullptr, box) << "no failure box";
    EXPECT_EQ("TWinAMPCtrl::TWinAMPCtrl() failed!!!", DialogText(box));
    EXPECT_STRCASEEQ("gen_KvLCDSrv.dll", WindowText(box).c_str());
    EXPECT_EQ(nullptr, GetWindow(box, GW_OWNER));
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    wa::CallDone done;
    ASSERT_TRUE(winamp.WaitCall(&done));
    EXPECT_EQ(0, done.result);
    ASSERT_NO_FATAL_FAILURE(AwaitHello());
    EXPECT_TRUE(winamp.Report().wndProcIsOriginal);

    // Every query answers 0 or empty; Winamp's commands are not seen.
    ASSERT_NO_FATAL_FAILURE(Connect(a));
    Request(kv::ISD_STATUS);
    Request(kv::ISD_ARTIST);
    Request(kv::ISD_BEAT);
    winamp.SendToMain(WM_COMMAND, 40045, 0);
    kvtest::PumpFor(300);
    EXPECT_EQ((S{Status({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), Text(kv::ISD_ARTIST, "")}), Take());

    ASSERT_TRUE(winamp.Call(wa::CALL_QUIT));
    EXPECT_EQ((S{Drop(true), Hello(nullptr)}), Take());
}

}  // namespace
}  // namespace wt
