/*
 * Checks the owners from common/handle.h and the guards from common/guard.h against live Windows
 * objects. The first two tests keep the raw handle beside its owner, let a scope end, then ask the
 * system whether the object is still there. The last one counts which scope-exit actions ran and
 * what a guard answers when its callable throws.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "common/guard.h"
#include "common/handle.h"

namespace {

bool IsOpen(HANDLE h) {
    DWORD flags;
    return GetHandleInformation(h, &flags) != 0;
}

TEST(HandleTest, OwnerClosesOnResetScopeEndAndMoveButNotAfterRelease) {
    HANDLE raw = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    {
        kv::UniqueHandle a(raw);
        kv::UniqueHandle b(std::move(a));
        EXPECT_FALSE(a);
        EXPECT_EQ(b.get(), raw);
        EXPECT_TRUE(IsOpen(raw));
    }
    EXPECT_FALSE(IsOpen(raw));

    HANDLE kept = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    {
        kv::UniqueHandle c(kept);
        EXPECT_EQ(c.release(), kept);
    }
    EXPECT_TRUE(IsOpen(kept));
    kv::UniqueHandle owner(kept);
    *owner.put() = CreateEventA(nullptr, TRUE, FALSE, nullptr);  // put() frees what it held
    // Under C++17 the right side of that assignment runs first, so the new event was made while
    // kept was still open and cannot have got the same handle value.
    EXPECT_FALSE(IsOpen(kept));
}

TEST(HandleTest, GdiOwnersAndSelectionRestoreAndDelete) {
    kv::UniqueDC dc(CreateCompatibleDC(nullptr));
    ASSERT_TRUE(dc);
    HGDIOBJ original = GetCurrentObject(dc.get(), OBJ_PEN);
    HPEN rawPen = CreatePen(PS_SOLID, 1, RGB(1, 2, 3));
    {
        kv::UniqueGdi<HPEN> pen(rawPen);
        // Declared after pen, so it is destroyed first and puts the old pen back; DeleteObject
        // fails on a pen still selected into a DC.
        kv::SelectedObject selected(dc.get(), pen.get());
        EXPECT_TRUE(selected);
        EXPECT_EQ(GetCurrentObject(dc.get(), OBJ_PEN), rawPen);
    }
    EXPECT_EQ(GetCurrentObject(dc.get(), OBJ_PEN), original);
    EXPECT_EQ(GetObjectType(rawPen), 0u);
}

TEST(HandleTest, ScopeExitRunsUnlessDismissedAndGuardsAnswerTheFailureValue) {
    int runs = 0;
    {
        auto a = kv::OnScopeExit([&] { ++runs; });
        auto b = kv::OnScopeExit([&] { runs += 10; });
        b.Dismiss();
    }
    // Only a ran: 11 would mean that the dismissed b ran too.
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(kv::Guarded(-1, []() -> int { throw std::runtime_error("x"); }), -1);
    EXPECT_EQ(kv::Guarded(-1, [] { return 7; }), 7);
    EXPECT_EQ(kv::GuardedHr([]() -> HRESULT { throw std::bad_alloc(); }), E_OUTOFMEMORY);
    EXPECT_EQ(kv::GuardedHr([]() -> HRESULT { throw 1; }), E_UNEXPECTED);
    kv::Guarded([] { throw 1; });  // does not leave
}

}  // namespace
