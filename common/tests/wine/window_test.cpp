/*
 * Drives real windows through BoundWindow with a recorder as the bound object. SendMessageA calls
 * the window procedure directly on this thread, so the answer and the recorded message can be
 * checked as soon as it returns. The tests cover the span in which messages reach the object, and
 * two windows sharing one class.
 */
#include <gtest/gtest.h>

#include <vector>

#include "common/window.h"

namespace {

const UINT WM_PROBE = WM_APP + 7;

struct Recorder {
    std::vector<UINT> seen;
    void Handle(kv::WindowMessage& m) {
        seen.push_back(m.Msg);
        if (m.Msg == WM_PROBE) {
            m.Result = 42;
            return;
        }
        if (m.Msg == WM_CLOSE) return;  // answered 0: only the owner destroys it
        m.Result = kv::DefaultResult(m);
    }
};

TEST(BoundWindowTest, MessagesReachTheBoundObjectUntilDestroy) {
    Recorder recorder;
    kv::BoundWindow window;
    ASSERT_TRUE(window.Create(GetModuleHandleA(nullptr), {"kvCommonTestWindow"},
                              kv::WindowHandler::Bind<&Recorder::Handle>(&recorder)));
    HWND wnd = window.get();
    EXPECT_TRUE(recorder.seen.empty());  // creation messages came before the binding
    EXPECT_EQ(SendMessageA(wnd, WM_PROBE, 0, 0), 42);
    EXPECT_EQ(SendMessageA(wnd, WM_CLOSE, 0, 0), 0);
    // DefWindowProcA would have destroyed the window on WM_CLOSE; it lives because the recorder
    // did not pass the message on.
    EXPECT_TRUE(IsWindow(wnd));
    window.Destroy();
    EXPECT_FALSE(IsWindow(wnd));
    // WM_DESTROY and WM_NCDESTROY are absent because Destroy() clears the binding before it calls
    // DestroyWindow.
    EXPECT_EQ(recorder.seen, (std::vector<UINT>{WM_PROBE, WM_CLOSE}));
    window.Destroy();  // twice is fine
    WNDCLASSA wc;
    EXPECT_FALSE(GetClassInfoA(GetModuleHandleA(nullptr), "kvCommonTestWindow", &wc));
}

TEST(BoundWindowTest, TwoWindowsOfOneClassServeTheirOwnObjects) {
    Recorder r1, r2;
    kv::BoundWindow w1, w2;
    const kv::WindowParams params{"kvCommonTestShared", "", 0, 0, HWND_MESSAGE};
    ASSERT_TRUE(w1.Create(GetModuleHandleA(nullptr), params, kv::WindowHandler::Bind<&Recorder::Handle>(&r1)));
    ASSERT_TRUE(w2.Create(GetModuleHandleA(nullptr), params, kv::WindowHandler::Bind<&Recorder::Handle>(&r2)));
    // Unregistering the class fails here while w2 still uses it, so w2 must go on answering.
    w1.Destroy();
    EXPECT_EQ(SendMessageA(w2.get(), WM_PROBE, 0, 0), 42);
    EXPECT_TRUE(r1.seen.empty());
    EXPECT_EQ(r2.seen, std::vector<UINT>{WM_PROBE});
}

}  // namespace
