// SetCore and its subscription, the announcement, FinalRelease's order, and
// two objects alive at once.
#include <olectl.h>

#include <algorithm>
#include <thread>

#include "wmp-infoserver/tests/wine/fixture.h"

namespace wmpt {
namespace {

using AttachTest = WmpdeckTest;

TEST_F(AttachTest, EachSetCoreEndsTheLastSubscriptionSubscribesAndAnnouncesAgain) {
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_EQ((Lines{"QueryInterface(container)", "FindConnectionPoint", "Advise"}), first.script->log);
    ASSERT_NE(nullptr, first.Sink());
    EXPECT_EQ(ServerWindows(), std::vector<HWND>{server});

    // The same core again, then another one.
    first.script->log.clear();
    ASSERT_EQ(S_OK, first.Attach());
    EXPECT_EQ((Lines{"Unadvise 7", "QueryInterface(container)", "FindConnectionPoint", "Advise"}), first.script->log);
    EXPECT_EQ(Lines{Hello(server)}, TakeAfter(1, 5000));
    auto other = std::make_shared<Script>();
    kv::ComPtr<IWMPCore> otherCore = kvtest::player::MakeCore(other);
    first.script->log.clear();
    ASSERT_EQ(S_OK, first.ui->SetCore(otherCore.get()));
    EXPECT_EQ(Lines{"Unadvise 7"}, first.script->log);
    EXPECT_EQ(nullptr, first.Sink());
    EXPECT_EQ((Lines{"QueryInterface(container)", "FindConnectionPoint", "Advise"}), other->log);
    EXPECT_EQ(Lines{Hello(server)}, TakeAfter(1, 5000));

    // Detached: no notice, the client stays connected, nothing needs the core.
    ASSERT_NO_FATAL_FAILURE(Connect());
    other->log.clear();
    EXPECT_EQ(S_OK, first.ui->SetCore(nullptr));
    EXPECT_EQ(Lines{"Unadvise 7"}, other->log);
    other->log.clear();
    EXPECT_EQ(Lines{}, Take());
    Request(kv::ISD_TITLE);
    EXPECT_EQ(Lines{}, Take());
    kv::ComPtr<IWMPEvents> events;
    ASSERT_EQ(S_OK, first.ui.As(events));
    events->PlayStateChange(wmppsPaused);
    EXPECT_EQ(Lines{Event(kv::ISE_PAUSE)}, Take());
    EXPECT_EQ(Lines{}, other->log);
}

TEST_F(AttachTest, AnnouncementReachesTheWindowTreeOnceTwiceAndFourTimes) {
    ProtocolClient tree;
    ASSERT_TRUE(tree.Start({"--name", kv::WMP_SERVER_MESSAGE, "--children"}));
    ASSERT_NO_FATAL_FAILURE(Start());
    tree.WaitCount(7, 5000);
    kvtest::PumpFor(200);
    std::vector<ClientRec> rec = tree.Record();
    size_t at[3] = {};
    for (const ClientRec& r : rec) {
        EXPECT_EQ(Hello(server), Describe(r));
        if (r.depth < 3) ++at[r.depth];
    }
    EXPECT_EQ(1u, at[0]);
    EXPECT_EQ(2u, at[1]);
    EXPECT_EQ(4u, at[2]);
}

TEST_F(AttachTest, EachSubscriptionStepThatFailsIsReturnedAndAnnouncesNothing) {
    struct Case {
        const char* step;  // the call whose result is scripted
        HRESULT result;
        DWORD cookie;
        bool nullPoint;
        HRESULT expected;
        Lines calls;  // SetCore, then SetCore(null)
        bool announced;
    };
    const Lines subscribe = {"QueryInterface(container)", "FindConnectionPoint", "Advise"};
    const Case cases[] = {
        {"QueryInterface(container)", E_NOINTERFACE, 7, false, E_NOINTERFACE, {"QueryInterface(container)"}, false},
        {"FindConnectionPoint",
         CONNECT_E_NOCONNECTION,
         7,
         false,
         CONNECT_E_NOCONNECTION,
         {"QueryInterface(container)", "FindConnectionPoint"},
         false},
        // A point that is not there, though the call succeeded.
        {"FindConnectionPoint", S_OK, 7, true, E_POINTER, {"QueryInterface(container)", "FindConnectionPoint"}, false},
        {"Advise", CONNECT_E_CANNOTCONNECT, 7, false, CONNECT_E_CANNOTCONNECT, subscribe, false},
        // Subscribed with cookie 0: kept, and withdrawn with that cookie.
        {"Advise",
         S_OK,
         0,
         false,
         S_OK,
         {"QueryInterface(container)", "FindConnectionPoint", "Advise", "Unadvise 0"},
         true},
        // Other success codes go back as they came.
        {"Advise",
         S_FALSE,
         7,
         false,
         S_FALSE,
         {"QueryInterface(container)", "FindConnectionPoint", "Advise", "Unadvise 7"},
         true},
    };
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_EQ(S_OK, first.ui->SetCore(nullptr));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.step) + " " + Hex(static_cast<uint32_t>(c.result)));
        auto script = std::make_shared<Script>();
        script->results[c.step] = c.result;
        script->cookie = c.cookie;
        if (c.nullPoint) script->nulls.insert("FindConnectionPoint");
        kv::ComPtr<IWMPCore> core = kvtest::player::MakeCore(script);
        EXPECT_EQ(c.expected, first.ui->SetCore(core.get()));
        // The core is held all the same: a request is answered from it.
        Request(kv::ISD_ALBUM);
        Lines expected = MediaTexts();
        expected.push_back(Status(DefaultStatus()));
        if (c.announced) expected.insert(expected.begin(), Hello(server));
        EXPECT_EQ(expected, Take());
        EXPECT_EQ(S_OK, first.ui->SetCore(nullptr));
        EXPECT_EQ(c.calls, Subscription(*script));
        EXPECT_EQ(nullptr, script->sink);
    }
}

}  // namespace
}  // namespace wmpt

namespace wmpt {
namespace {

TEST_F(AttachTest, FinalReleaseDropsTheClientSaysGoodbyeDestroysTheWindowThenUnsubscribes) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(Connect());
    // A core that keeps no reference on its sink lets the last Release come
    // while the plug-in is still subscribed.
    first.script->holdSink = false;
    first.script->log.clear();
    ASSERT_EQ(S_OK, first.Attach());
    first.script->watched = server;
    EXPECT_EQ(Lines{Hello(server)}, TakeAfter(1, 5000));
    first.script->log.clear();
    first.ui.reset();
    EXPECT_FALSE(IsWindow(server));
    EXPECT_EQ(Lines{"Unadvise 7 (window gone)"}, first.script->log);
    EXPECT_EQ((Lines{Drop(true), Hello(nullptr)}), TakeAfter(2, 5000));
}

TEST_F(AttachTest, FinalReleaseWithAClientWhoseWindowIsGoneStillSaysGoodbye) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(Connect());
    ProtocolClient watcher;
    ASSERT_TRUE(watcher.Start({"--name", kv::WMP_SERVER_MESSAGE}));
    ASSERT_TRUE(client.DestroyProtocolWindow());
    first.Close();
    EXPECT_FALSE(IsWindow(server));
    EXPECT_EQ(Lines{Hello(nullptr)}, TakeAfter(1, 5000, watcher));
}

TEST_F(AttachTest, TwoObjectsEachServeTheirOwnWindowAndOutliveEachOther) {
    HWND one = nullptr, two = nullptr;
    first.script->title = std::wstring(L"One");
    second.script->title = std::wstring(L"Two");
    ASSERT_NO_FATAL_FAILURE(Start(first, &one));
    ASSERT_NO_FATAL_FAILURE(Start(second, &two));
    ASSERT_NE(one, two);
    ProtocolClient b;
    ASSERT_TRUE(b.Start({"--name", kv::WMP_SERVER_MESSAGE}));
    ASSERT_NO_FATAL_FAILURE(Connect(client, one));
    ASSERT_NO_FATAL_FAILURE(Connect(b, two));
    b.Clear();

    client.Request(one, kv::ISD_TITLE);
    b.Request(two, kv::ISD_TITLE);
    Lines texts = Take();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(Text(kv::ISD_TITLE, "One"), texts[0]);
    texts = Take(b);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(Text(kv::ISD_TITLE, "Two"), texts[0]);

    // The first goes: its client is dropped, everyone hears it leave.
    first.Close();
    EXPECT_FALSE(IsWindow(one));
    EXPECT_EQ((Lines{Drop(true), Hello(nullptr)}), TakeAfter(2, 5000));
    EXPECT_EQ(Lines{Hello(nullptr)}, TakeAfter(1, 5000, b));

    // The second serves on, timer and all.
    b.Request(two, kv::ISD_TITLE);
    texts = Take(b);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(Text(kv::ISD_TITLE, "Two"), texts[0]);
    second.script->log.clear();
    kvtest::PumpFor(1200);
    EXPECT_NE(Lines{}, second.script->log);  // ticks read the player
    EXPECT_EQ(1u, ServerWindows().size());
}

}  // namespace
}  // namespace wmpt

namespace wmpt {
namespace {

// A window of this thread that lets the player go when a message is sent to it.
struct Releaser {
    static LRESULT CALLBACK Proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
        if (msg == WM_APP) {
            reinterpret_cast<Plugin*>(GetWindowLongPtrA(w, GWLP_USERDATA))->Close();
            return 1;
        }
        return DefWindowProcA(w, msg, wp, lp);
    }
};

TEST_F(AttachTest, ReleasedWhileItWaitsInASendTheObjectGoesWhenTheHandlerReturns) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(Connect());
    WNDCLASSA wc = {};
    wc.lpfnWndProc = Releaser::Proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "WmpdeckTestReleaser";
    RegisterClassA(&wc);
    HWND releaser =
        CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(nullptr, releaser);
    SetWindowLongPtrA(releaser, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&first));

    // The client is slow; while the plug-in waits in its first text, the
    // player lets it go (a message sent from another thread gets in).
    ASSERT_TRUE(client.Hang(1500));
    std::thread other([&] {
        Sleep(300);
        DWORD_PTR r = 0;
        SendMessageTimeoutA(releaser, WM_APP, 0, 0, SMTO_NORMAL, 10000, &r);
    });
    first.Sink()->OpenStateChange(13);
    other.join();
    EXPECT_FALSE(first.ui);
    EXPECT_FALSE(IsWindow(server));
    EXPECT_EQ(0u, ServerWindows().size());
    // The texts already read go out; the status needs the core, which is
    // gone; then the object ends as FinalRelease does.
    Lines expected = MediaTexts();
    expected.push_back(Drop(true));
    expected.push_back(Hello(nullptr));
    EXPECT_EQ(expected, TakeAfter(expected.size(), 5000));
    DestroyWindow(releaser);
}

}  // namespace
}  // namespace wmpt
