// Shared parts of the info-server Wine tests: the stand-in Winamp with the
// built plug-in, one protocol client, and a readable form of what the client
// received, so that each test compares it with a table of expected messages.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "protocol/infoserver.h"
#include "testkit/client/client_driver.h"
#include "testkit/testutil.h"
#include "testkit/winamp/standin_driver.h"

namespace wt {

using kvtest::ClientRec;
using kvtest::ProtocolClient;
using kvtest::WinampStandin;
namespace wa = kvtest::winamp;
namespace cl = kvtest::client;

using kvtest::Hex;
inline uint32_t H(HWND w) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(w)); }

// Expected messages, in the form Describe gives received ones.
inline std::string Hello(HWND w) { return "HELLO " + Hex(H(w)); }
inline std::string Accept(HWND w) { return "ACCEPT " + Hex(H(w)); }
inline std::string Drop(bool sent = false) { return sent ? "DROP 0x0 sent" : "DROP 0x0"; }
inline std::string Event(int code, int value) { return "EVENT " + std::to_string(code) + " " + std::to_string(value); }
inline std::string Value(int code, int value) { return "VALUE " + Hex(code) + " " + std::to_string(value); }
inline std::string Position(int seconds) { return Value(kv::ISV_POSITION, seconds); }
inline std::string Beat(int level) { return Value(kv::ISD_BEAT, level); }
inline std::string Text(uint32_t code, const std::string& text) { return "TEXT " + Hex(code) + " \"" + text + "\""; }
inline std::string Status(const std::vector<int32_t>& fields) {
    std::string s = "STATUS";
    for (size_t i = 0; i < fields.size(); ++i)
        s += (i ? "," : " ") + std::to_string(fields[i]);
    return s;
}
inline std::string Block(uint32_t code, const std::vector<int>& bytes) {
    std::string s = "BLOCK " + Hex(code) + " [";
    for (size_t i = 0; i < bytes.size(); ++i)
        s += (i ? "," : "") + std::to_string(bytes[i]);
    return s + "]";
}

inline std::string Describe(const ClientRec& r) {
    std::string sent = (r.flags & cl::REC_SENT) ? " sent" : "";
    switch (r.kind) {
    case cl::K_INFOSERVER: {
        const char* names[] = {"CMD0", "HELLO", "DROP", "CMD3", "ACCEPT"};
        std::string name = r.wParam >= 0 && r.wParam <= 4 ? names[r.wParam] : "CMD" + std::to_string(r.wParam);
        return name + " " + Hex(static_cast<uint32_t>(r.lParam)) + sent;
    }
    case cl::K_EVENT:
        return Event(r.wParam, r.lParam) + sent;
    case cl::K_VALUE:
        return Value(r.wParam, r.lParam) + sent;
    case cl::K_COPYDATA:
        break;
    default:
        return "KIND " + std::to_string(r.kind);
    }
    if (r.bytes.size() != r.cbData)
        return "COPYDATA " + Hex(r.dwData) + " cb=" + std::to_string(r.cbData) + " (bytes lost)";
    if (r.dwData == kv::ISD_STATUS && r.cbData == sizeof(kv::PlayerStatus)) {
        std::vector<int32_t> f(11);
        std::memcpy(f.data(), r.bytes.data(), sizeof(kv::PlayerStatus));
        return Status(f);
    }
    if (r.dwData == kv::ISD_SPECTRUM || r.dwData == kv::ISD_ANALYSER) {
        std::vector<int> b;
        for (char c : r.bytes)
            b.push_back(static_cast<int8_t>(c));
        return Block(r.dwData, b);
    }
    // A text: exactly one NUL, at the end.
    if (!r.bytes.empty() && r.bytes.back() == 0 && r.bytes.find('\0') == r.bytes.size() - 1)
        return Text(r.dwData, r.bytes.substr(0, r.bytes.size() - 1));
    std::string hex;
    for (unsigned char c : r.bytes)
        hex += Hex(c) + " ";
    return "RAW " + Hex(r.dwData) + " cb=" + std::to_string(r.cbData) + " " + hex;
}

inline std::vector<std::string> Describe(const std::vector<ClientRec>& rec) {
    std::vector<std::string> out;
    for (const ClientRec& r : rec)
        out.push_back(Describe(r));
    return out;
}

// Only the records for which keep() holds.
template <typename F>
std::vector<std::string> Filter(const std::vector<ClientRec>& rec, F keep) {
    std::vector<std::string> out;
    for (const ClientRec& r : rec)
        if (keep(r)) out.push_back(Describe(r));
    return out;
}
inline bool IsValue(const ClientRec& r, int code) { return r.kind == cl::K_VALUE && r.wParam == code; }
inline bool IsBlock(const ClientRec& r, uint32_t code) { return r.kind == cl::K_COPYDATA && r.dwData == code; }

// The WM_USER requests that the plug-in itself sent (not this test) after
// the log was cleared, as "lParam/wParam" ("290:TITLE/255" for a tag request).
inline std::vector<std::string> PluginRequests(const std::vector<wa::LogEntry>& log) {
    std::vector<std::string> out;
    for (const wa::LogEntry& e : log) {
        if (e.msg != WM_USER || (e.flags & (wa::LOG_SENT | wa::LOG_TOP))) continue;
        if (e.lParam == 290)
            out.push_back("290:" + std::string(e.text) + "/" + std::to_string(e.aux));
        else
            out.push_back(std::to_string(e.lParam) + "/" + std::to_string(e.wParam));
    }
    return out;
}
inline size_t CountPseudo(const std::vector<wa::LogEntry>& log) {
    size_t n = 0;
    for (const wa::LogEntry& e : log)
        n += (e.flags & wa::LOG_PSEUDO) ? 1 : 0;
    return n;
}

// Top-level windows of a process, by class (or any class when null) and title (or any).
inline std::vector<HWND> WindowsOf(DWORD pid, const char* cls, const char* title) {
    return kvtest::FindWindows({pid, cls, title});
}

inline std::string DialogText(HWND dlg) {
    char buf[1024] = {};
    GetDlgItemTextA(dlg, 0xFFFF, buf, sizeof buf);  // a message box's static text
    return buf;
}
inline std::string WindowText(HWND w) {
    char buf[256] = {};
    GetWindowTextA(w, buf, sizeof buf);
    return buf;
}

// Waits for a dialog box (a message box) of the process, until it is shown
// with its text set: the box exists a while before that.
inline HWND WaitForDialog(DWORD pid, DWORD timeoutMs = 10000) {
    HWND dlg = nullptr;
    kvtest::PumpUntil(
        [&] {
            std::vector<HWND> w = WindowsOf(pid, "#32770", nullptr);
            dlg = w.empty() ? nullptr : w[0];
            return dlg != nullptr && IsWindowVisible(dlg) && !DialogText(dlg).empty();
        },
        timeoutMs);
    return dlg;
}

// Builds the stand-in Winamp with the plug-in from dist/ and one client that
// heard the plug-in's announcement.
class InfoServerTest : public ::testing::Test {
protected:
    void SetUp() override { infoServer = RegisterWindowMessageA(kv::WINAMP_SERVER_MESSAGE); }

    static std::string PluginPath() { return kvtest::DistPath("gen_KvLCDSrv.dll"); }

    // The client first, so that it hears ISC_HELLO; then Winamp, which loads
    // and (unless extra says --no-init) initialises the plug-in.
    void StartAll(const std::vector<std::string>& extra = {}, const std::vector<std::string>& clientArgs = {}) {
        ASSERT_TRUE(a.Start(clientArgs));
        std::vector<std::string> args = {"--plugin", PluginPath()};
        args.insert(args.end(), extra.begin(), extra.end());
        ASSERT_TRUE(winamp.Start(args)) << "stand-in Winamp with " << PluginPath();
        for (const std::string& e : extra)
            if (e == "--no-init") return;
        ASSERT_NO_FATAL_FAILURE(AwaitHello());
    }

    void AwaitHello() {
        std::vector<ClientRec> rec;
        ASSERT_TRUE(a.WaitFor(
            [](const std::vector<ClientRec>& r) {
                for (const ClientRec& x : r)
                    if (x.kind == cl::K_INFOSERVER && x.wParam == kv::ISC_HELLO && x.lParam) return true;
                return false;
            },
            10000, &rec))
            << "no ISC_HELLO with a window";
        for (const ClientRec& x : rec)
            if (x.kind == cl::K_INFOSERVER && x.wParam == kv::ISC_HELLO && x.lParam)
                server = reinterpret_cast<HWND>(static_cast<uintptr_t>(x.lParam));
        helloRecord = rec;
        ASSERT_TRUE(a.Clear());
    }

    // Connects c (posting ISC_CONNECT with its window) and waits for ISC_ACCEPT.
    void Connect(ProtocolClient& c) {
        c.Connect(server);
        std::string accept = Accept(server);
        ASSERT_TRUE(c.WaitFor(
            [&](const std::vector<ClientRec>& r) {
                for (const ClientRec& x : r)
                    if (Describe(x) == accept) return true;
                return false;
            },
            10000))
            << "no ISC_ACCEPT";
        ASSERT_TRUE(c.Clear());
    }

    void PostToServer(int32_t wp, int32_t lp) { PostMessageA(server, infoServer, static_cast<WPARAM>(wp), lp); }
    LRESULT SendToServer(int32_t wp, int32_t lp) {
        DWORD_PTR r = 0xDEAD;
        SendMessageTimeoutA(server, infoServer, static_cast<WPARAM>(wp), lp, SMTO_NORMAL, 10000, &r);
        return static_cast<LRESULT>(r);
    }
    void Request(uint32_t code) { PostToServer(kv::ISC_REQUEST, static_cast<int32_t>(code)); }

    // What c received once everything queued on Winamp's thread was handled.
    std::vector<std::string> Settled(ProtocolClient& c) {
        EXPECT_TRUE(winamp.Ping());
        return Describe(c.Record());
    }
    std::vector<std::string> Settled() { return Settled(a); }
    // As Settled, and forgets it.
    std::vector<std::string> Take(ProtocolClient& c) {
        std::vector<std::string> r = Settled(c);
        c.Clear();
        return r;
    }
    std::vector<std::string> Take() { return Take(a); }

    // Waits until c's record holds at least n messages for which keep() holds.
    template <typename F>
    bool WaitMatching(ProtocolClient& c, size_t n, F keep, DWORD timeoutMs, std::vector<ClientRec>* rec = nullptr) {
        return c.WaitFor(
            [&](const std::vector<ClientRec>& r) {
                size_t k = 0;
                for (const ClientRec& x : r)
                    k += keep(x) ? 1 : 0;
                return k >= n;
            },
            timeoutMs, rec);
    }

    UINT infoServer = 0;
    ProtocolClient a;
    WinampStandin winamp;
    HWND server = nullptr;
    std::vector<ClientRec> helloRecord;
};

}  // namespace wt
