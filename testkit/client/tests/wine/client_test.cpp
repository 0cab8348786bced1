// The protocol client on its own: what it records, in which order, with
// which bytes and flags, against a server played by this test.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/guard.h"
#include "common/window.h"
#include "protocol/infoserver.h"
#include "testkit/client/client_driver.h"

namespace {

// A window of this test that plays an info server towards the client.
UINT g_infoServer;
HWND g_client;
LRESULT CALLBACK FakeServerProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    return kv::Guarded<LRESULT>(0, [&]() -> LRESULT {
        if (msg == g_infoServer && wp == kv::ISC_DISCONNECT) {
            SendMessageA(reinterpret_cast<HWND>(lp), g_infoServer, kv::ISC_DROP, 0);
            return 1;
        }
        return DefWindowProcA(hwnd, msg, wp, lp);
    });
}

TEST(ProtocolClient, RecordsInArrivalOrderWithBytesAndHowTheyCame) {
    g_infoServer = RegisterWindowMessageA(kv::WINAMP_SERVER_MESSAGE);
    HINSTANCE instance = GetModuleHandleA(nullptr);
    ASSERT_TRUE(kv::EnsureWindowClass(instance, "KvFakeServer", FakeServerProc));
    HWND server = CreateWindowExA(0, "KvFakeServer", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr);
    ASSERT_NE(nullptr, server);

    kvtest::ProtocolClient c;
    ASSERT_TRUE(c.Start());
    g_client = c.Wnd();
    PostMessageA(g_client, g_infoServer, kv::ISC_ACCEPT, reinterpret_cast<LPARAM>(server));
    PostMessageA(g_client, kv::WM_INFOSERVER_EVENT, kv::ISE_REPEAT, 2);
    ASSERT_TRUE(c.WaitCount(2, 5000));
    const char text[] = "abc";
    COPYDATASTRUCT cds = {kv::ISD_ARTIST, sizeof text, const_cast<char*>(text)};
    EXPECT_EQ(1, SendMessageA(g_client, WM_COPYDATA, reinterpret_cast<WPARAM>(server), reinterpret_cast<LPARAM>(&cds)));
    PostMessageA(g_client, kv::WM_INFOSERVER_VALUE, kv::ISD_BEAT, 128);
    // A sent message overtakes a posted one that is not taken off the queue yet.
    ASSERT_TRUE(c.WaitCount(4, 5000));
    cds = {kv::ISD_TITLE, 0, nullptr};
    SendMessageA(g_client, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));

    // The client sends ISC_DISCONNECT to the server it was accepted by, which
    // answers with ISC_DROP inside that send.
    EXPECT_EQ(1, c.Send(kvtest::client::TO_SERVER | kvtest::client::LPARAM_SELF, nullptr, 0, kv::ISC_DISCONNECT, 0));

    std::vector<kvtest::ClientRec> r = c.Record();
    ASSERT_EQ(6u, r.size());
    struct Expected {
        uint32_t kind;
        int32_t wParam;
        int32_t lParam;
        uint32_t dwData;
        std::string bytes;
        uint32_t flags;
    } expected[] = {
        {kvtest::client::K_INFOSERVER, kv::ISC_ACCEPT, static_cast<int32_t>(reinterpret_cast<uintptr_t>(server)), 0, "",
         0},
        {kvtest::client::K_EVENT, kv::ISE_REPEAT, 2, 0, "", 0},
        {kvtest::client::K_COPYDATA, static_cast<int32_t>(reinterpret_cast<uintptr_t>(server)), 0, kv::ISD_ARTIST,
         std::string("abc", 4), kvtest::client::REC_SENT},
        {kvtest::client::K_VALUE, kv::ISD_BEAT, 128, 0, "", 0},
        {kvtest::client::K_COPYDATA, 0, 0, kv::ISD_TITLE, "", kvtest::client::REC_SENT},
        {kvtest::client::K_INFOSERVER, kv::ISC_DROP, 0, 0, "",
         kvtest::client::REC_SENT | kvtest::client::REC_IN_OWN_SEND},
    };
    for (size_t i = 0; i < r.size(); ++i) {
        EXPECT_EQ(expected[i].kind, r[i].kind) << i;
        EXPECT_EQ(expected[i].wParam, r[i].wParam) << i;
        EXPECT_EQ(expected[i].lParam, r[i].lParam) << i;
        EXPECT_EQ(expected[i].dwData, r[i].dwData) << i;
        EXPECT_EQ(expected[i].bytes, r[i].bytes) << i;
        EXPECT_EQ(expected[i].flags, r[i].flags) << i;
    }
    EXPECT_EQ(4u, r[2].cbData);

    kvtest::client::ClientInfo info;
    ASSERT_TRUE(c.Info(&info));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(server), info.serverWnd);
    EXPECT_EQ(g_infoServer, info.infoServerMsg);
    EXPECT_TRUE(c.DestroyProtocolWindow());
    EXPECT_FALSE(IsWindow(g_client));
    DestroyWindow(server);
}

}  // namespace
