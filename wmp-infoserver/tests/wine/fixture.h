// Shared parts of the plug-in's Wine tests: the DLL registered with the
// prefix's regsvr32 and created with CoCreateInstance on this thread, the
// stand-in player core it is given, and the protocol client in another
// process, with what it received in a readable form for tables of expected
// messages.
#pragma once
#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/com/com_ptr.h"
#include "common/handle.h"
#include "protocol/infoserver.h"
#include "testkit/client/client_driver.h"
#include "testkit/player/player_core.h"
#include "testkit/testutil.h"
#include "wmp-infoserver/plugin_ui.h"

namespace wmpt {

using kvtest::ClientRec;
using kvtest::ProtocolClient;
using kvtest::player::Script;
namespace cl = kvtest::client;
using Lines = std::vector<std::string>;

inline std::string DllPath() { return kvtest::DistPath("wmpdeck.dll"); }

// Runs the prefix's regsvr32 silently on the DLL; its exit code.
inline DWORD RunRegsvr32(bool unregister) {
    kvtest::ChildProcess p;
    const std::string cl = std::string("regsvr32.exe /s ") + (unregister ? "/u " : "") + "\"" + DllPath() + "\"";
    DWORD code = 0xDEAD;
    if (!p.Start(cl) || !p.Wait(60000, &code)) return 0xDEAD;
    return code;
}

using kvtest::Hex;
inline uint32_t H(HWND w) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(w)); }

// Expected messages, as Describe writes received ones.
inline std::string Cmd(const char* name, HWND w, bool sent = false) {
    return std::string(name) + " " + Hex(H(w)) + (sent ? " sent" : "");
}
inline std::string Hello(HWND w) { return Cmd("HELLO", w); }
inline std::string Accept(HWND w) { return Cmd("ACCEPT", w); }
inline std::string Drop(bool sent = false) { return Cmd("DROP", nullptr, sent); }
inline std::string Event(int code) { return "EVENT " + std::to_string(code); }
inline std::string Position(int seconds) { return "POSITION " + std::to_string(seconds); }
inline std::string Text(uint32_t code, const std::string& text) { return "TEXT " + Hex(code) + " \"" + text + "\""; }
inline std::string Status(const std::vector<int32_t>& f) {
    std::string s = "STATUS";
    for (size_t i = 0; i < f.size(); ++i)
        s += (i ? "," : " ") + std::to_string(f[i]);
    return s;
}

inline std::string Describe(const ClientRec& r) {
    const std::string sent = (r.flags & cl::REC_SENT) ? " sent" : "";
    if (r.kind == cl::K_INFOSERVER) {
        static const char* names[] = {"CMD0", "HELLO", "DROP", "CMD3", "ACCEPT"};
        const std::string name = r.wParam >= 0 && r.wParam <= 4 ? names[r.wParam] : "CMD" + std::to_string(r.wParam);
        return name + " " + Hex(static_cast<uint32_t>(r.lParam)) + sent;
    }
    if (r.kind == cl::K_EVENT) return Event(r.wParam) + (r.lParam ? " " + std::to_string(r.lParam) : "") + sent;
    if (r.kind == cl::K_VALUE && r.wParam == kv::ISV_POSITION) return Position(r.lParam) + sent;
    if (r.kind == cl::K_VALUE) return "VALUE " + std::to_string(r.wParam) + " " + std::to_string(r.lParam) + sent;
    if (r.kind != cl::K_COPYDATA) return "KIND " + std::to_string(r.kind);
    if (r.bytes.size() != r.cbData) return "COPYDATA " + Hex(r.dwData) + " cb=" + std::to_string(r.cbData);
    if (r.dwData == kv::ISD_STATUS && r.cbData == sizeof(kv::PlayerStatus)) {
        std::vector<int32_t> f(11);
        std::memcpy(f.data(), r.bytes.data(), sizeof(kv::PlayerStatus));
        return Status(f);
    }
    if (!r.bytes.empty() && r.bytes.back() == 0 && r.bytes.find('\0') == r.bytes.size() - 1)
        return Text(r.dwData, r.bytes.substr(0, r.bytes.size() - 1));
    return "RAW " + Hex(r.dwData) + " cb=" + std::to_string(r.cbData);
}
inline Lines Describe(const std::vector<ClientRec>& rec) {
    Lines out;
    for (const ClientRec& r : rec)
        out.push_back(Describe(r));
    return out;
}

// The stand-in's default media, as the client receives it.
inline Lines MediaTexts() {
    return {Text(kv::ISD_TITLE, "Title"), Text(kv::ISD_FILEURL, "C:\\Music\\Track.wma"), Text(kv::ISD_ARTIST, "Artist"),
            Text(kv::ISD_ALBUM, "Album")};
}
// The stand-in's default status: volume 60, playlist of 5, 245.9 s long at
// position 0, playing, 320 as the bit rate; the placeholders 44 and 2.
inline std::vector<int32_t> DefaultStatus() { return {60, 0, 0, 5, 0, 245, 0, 1, 44, 320, 2}; }

// Handles what is queued for this thread: the plug-in's window lives here.
inline void DrainThread() {
    for (int round = 0; round < 3; ++round) {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&m);
    }
}

// One plug-in object with its own stand-in core.
struct Plugin {
    std::shared_ptr<Script> script = std::make_shared<Script>();
    kv::ComPtr<IWMPCore> core;
    kv::ComPtr<IWMPPluginUI> ui;

    HRESULT Create() {
        core = kvtest::player::MakeCore(script);
        return CoCreateInstance(CLSID_Wmpdeck, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IWMPPluginUI), ui.put_void());
    }
    HRESULT Attach() { return ui->SetCore(core.get()); }
    // The player's order of leaving: SetCore(null), then the last reference.
    void Close() {
        if (ui) ui->SetCore(nullptr);
        ui.reset();
    }
    IWMPEvents* Sink() const { return script->sink; }
};

// The stand-in's values back to their defaults; the subscription stays.
inline void ResetValues(Script& s) {
    Script fresh;
    fresh.cookie = s.cookie;
    fresh.holdSink = s.holdSink;
    fresh.sink = s.sink;
    fresh.advised = s.advised;
    fresh.held = std::move(s.held);
    fresh.watched = s.watched;
    fresh.liveObjects = s.liveObjects;
    s = std::move(fresh);
}

// The subscription calls a core received, without the reads of the player.
inline Lines Subscription(const Script& script) {
    Lines out;
    for (const std::string& e : script.log)
        for (const char* p : {"QueryInterface", "FindConnectionPoint", "Advise", "Unadvise"})
            if (e.rfind(p, 0) == 0) out.push_back(e);
    return out;
}

// Every plug-in window of this process.
inline std::vector<HWND> ServerWindows() {
    kvtest::WindowQuery q;
    q.Pid = GetCurrentProcessId();
    q.Class = "WMP9_LCD_SERVER";
    return kvtest::FindWindows(q);
}

class WmpdeckTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Registered with regsvr32 unless a test before left it registered.
        kv::UniqueRegKey key;
        if (RegOpenKeyExW(HKEY_CLASSES_ROOT, L"CLSID\\{945467C9-54AC-4F98-B772-CCB69F6F1349}\\InprocServer32", 0,
                          KEY_READ, key.put()) != ERROR_SUCCESS) {
            ASSERT_EQ(0u, RunRegsvr32(false));
        }
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        infoServer = RegisterWindowMessageA(kv::WMP_SERVER_MESSAGE);
        ASSERT_TRUE(client.Start({"--name", kv::WMP_SERVER_MESSAGE}));
    }
    void TearDown() override {
        for (Plugin* p : {&first, &second})
            p->Close();
        DrainThread();
        CoUninitialize();
    }

    // Creates and attaches p, and learns its window from the announcement.
    void Start(Plugin& p, HWND* server) {
        ASSERT_EQ(S_OK, p.Create());
        ASSERT_EQ(S_OK, p.Attach());
        const std::string prefix = "HELLO ";
        std::vector<ClientRec> rec;
        ASSERT_TRUE(client.WaitFor(
            [](const std::vector<ClientRec>& r) {
                for (const ClientRec& x : r)
                    if (x.kind == cl::K_INFOSERVER && x.wParam == kv::ISC_HELLO && x.lParam) return true;
                return false;
            },
            10000, &rec));
        for (const ClientRec& x : rec)
            if (x.kind == cl::K_INFOSERVER && x.wParam == kv::ISC_HELLO && x.lParam)
                *server = reinterpret_cast<HWND>(static_cast<uintptr_t>(x.lParam));
        ASSERT_TRUE(client.Clear());
    }
    void Start() { ASSERT_NO_FATAL_FAILURE(Start(first, &server)); }

    // Connects c to the window and forgets the acceptance.
    void Connect(ProtocolClient& c, HWND to) {
        c.Connect(to);
        ASSERT_EQ(Lines{Accept(to)}, Take(c));
    }
    void Connect() { ASSERT_NO_FATAL_FAILURE(Connect(client, server)); }

    // What c received once everything queued here was handled; then forgotten.
    Lines Take(ProtocolClient& c) {
        DrainThread();
        Lines r = Describe(c.Record());
        c.Clear();
        return r;
    }
    Lines Take() { return Take(client); }
    // Waits until c holds n messages; then as Take.
    Lines TakeAfter(size_t n, DWORD timeoutMs, ProtocolClient& c) {
        c.WaitCount(n, timeoutMs);
        return Take(c);
    }
    Lines TakeAfter(size_t n, DWORD timeoutMs) { return TakeAfter(n, timeoutMs, client); }

    LRESULT SendToServer(HWND to, int32_t wp, int32_t lp) {
        return SendMessageA(to, infoServer, static_cast<WPARAM>(wp), static_cast<LPARAM>(lp));
    }
    void Request(uint32_t code) { client.Request(server, code); }

    UINT infoServer = 0;
    ProtocolClient client;
    Plugin first, second;
    HWND server = nullptr;
};

}  // namespace wmpt
