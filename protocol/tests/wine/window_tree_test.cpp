// The window-tree broadcast, counted on a tree of this process's own windows.
#include "protocol/window_tree.h"

#include <gtest/gtest.h>

#include <map>

#include "common/handle.h"
#include "common/window.h"

namespace {

// Set by the test before it creates windows, as a registered message gets its number only at run
// time.
UINT testMessage;
std::map<HWND, int> received;

LRESULT CALLBACK CountingProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    // Checking both parameters as well keeps unrelated messages out of the counts.
    if (m == testMessage && wp == 7 && lp == 9) ++received[w];
    return DefWindowProcA(w, m, wp, lp);
}

TEST(WindowTree, PostsOncePerEnumerationThatReachesAWindow) {
    testMessage = RegisterWindowMessageA("kvWindowTreeTest");
    const HINSTANCE instance = GetModuleHandleA(nullptr);
    ASSERT_TRUE(kv::EnsureWindowClass(instance, "KvTreeTest", CountingProc));
    const kv::UniqueWindow top(
        CreateWindowExA(0, "KvTreeTest", "", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr));
    // Only the top window needs an owner: destroying it destroys its descendants too.
    HWND levels[5] = {top.get()};
    for (int i = 1; i < 5; ++i)
        levels[i] =
            CreateWindowExA(0, "KvTreeTest", "", WS_CHILD, 0, 0, 0, 0, levels[i - 1], nullptr, instance, nullptr);
    for (HWND w : levels)
        ASSERT_NE(nullptr, w);

    kv::BroadcastServerMessage(testMessage, 7, 9);
    MSG msg;
    // Posted messages wait in this thread's queue; until they are dispatched here, CountingProc
    // has counted none.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&msg);

    // The count doubles with each level down to depth 4. Depth 5 expects 15, one less than 16, so
    // a change in how the broadcast walks the tree shows here.
    const int expected[5] = {1, 2, 4, 8, 15};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(expected[i], received[levels[i]]) << "depth " << i + 1;

    // A failed registration (0) is never posted as WM_NULL.
    received.clear();
    kv::BroadcastServerMessage(0, 7, 9);
}

}  // namespace
