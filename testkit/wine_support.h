// Helpers of the Winamp provider's Wine tests and the whole-road tests: the
// scripted server in its own process, a fence for posted messages, Winamp's
// registry value and a test Winamp folder, and bitmaps read back as rasters.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "common/handle.h"
#include "common/window.h"
#include "provider-winamp/pictures.h"
#include "testkit/server/script_server.h"
#include "testkit/testutil.h"
#include "testkit/winamp_registry.h"

namespace kvwtest {

inline UINT WmInfoServer() { return RegisterWindowMessageA("kvWinampServer"); }

// The scripted server program, started for one test and killed after it.
class ServerProcess {
public:
    bool Start() {
        title_ = "kvscript-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount());
        const std::string cl =
            "\"" + kvtest::BinPath("kvscriptserver.exe") + "\" " + title_ + " " + std::to_string(GetCurrentProcessId());
        if (!child_.Start(cl)) return false;
        const DWORD start = GetTickCount();
        while (GetTickCount() - start < 15000) {
            if (HWND w = FindWindowA(kvscript::WINDOW_CLASS, title_.c_str())) {
                remote_.SetWindow(w);
                return true;
            }
            Sleep(20);
        }
        return false;
    }
    const kvscript::Remote& Remote() const { return remote_; }
    HWND Window() const { return remote_.Window(); }
    kvtest::ChildProcess& Child() { return child_; }

private:
    std::string title_;
    kvtest::ChildProcess child_;
    kvscript::Remote remote_;
};

// Posted messages from other threads and processes reach a thread's queue in
// the order they arrive: a message this thread posts to itself after a
// server command returned comes after everything the server posted.
class Fence {
public:
    Fence() {
        window_.Create(GetModuleHandleA(nullptr), {"KvTestFence", "", 0, 0, HWND_MESSAGE},
                       kv::WindowHandler::Bind<&Fence::OnMessage>(this));
    }
    bool Pass(DWORD timeoutMs = 5000) {
        seen_ = false;
        PostMessageA(window_.get(), PASS, 0, 0);
        return kvtest::PumpUntil([this] { return seen_; }, timeoutMs);
    }

private:
    static constexpr UINT PASS = WM_APP + 77;
    void OnMessage(kv::WindowMessage& m) {
        if (m.Msg == PASS) seen_ = true;
        m.Result = kv::DefaultResult(m);
    }
    kv::BoundWindow window_;
    bool seen_ = false;
};

using kvtest::WinampRegistryGuard;

// A test Winamp folder <temp>\<name>-<pid>\Winamp\ with its plugins\ folder;
// removed on destruction with the two files the availability check looks for
// (or folders of their names).
class TestWinampFolder {
public:
    bool Create(const char* name) {
        char temp[MAX_PATH];
        if (GetTempPathA(MAX_PATH, temp) == 0) return false;
        root_ = std::string(temp) + name + "-" + std::to_string(GetCurrentProcessId()) + "\\";
        dir_ = root_ + "Winamp\\";
        CreateDirectoryA(root_.c_str(), nullptr);
        return CreateDirectoryA(dir_.c_str(), nullptr) && CreateDirectoryA((dir_ + "plugins").c_str(), nullptr);
    }
    ~TestWinampFolder() {
        if (dir_.empty()) return;
        for (const char* f : {"winamp.exe", "plugins\\gen_KvLCDSrv.dll"}) {
            DeleteFileA((dir_ + f).c_str());
            RemoveDirectoryA((dir_ + f).c_str());
        }
        RemoveDirectoryA((dir_ + "plugins").c_str());
        RemoveDirectoryA(dir_.c_str());
        RemoveDirectoryA(root_.c_str());
    }
    const std::string& Root() const { return root_; }  // with a trailing backslash
    const std::string& Dir() const { return dir_; }    // the Winamp folder, with a trailing backslash

private:
    std::string root_, dir_;
};

// A bitmap's pixels, lit where white; an empty raster when unreadable.
inline kvw::Raster ReadRaster(HBITMAP b) {
    BITMAP bm = {};
    if (!b || GetObjectA(b, sizeof bm, &bm) != sizeof bm) return kvw::Raster();
    kvw::Raster r(bm.bmWidth, bm.bmHeight);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = bm.bmWidth;
    bi.bmiHeader.biHeight = -bm.bmHeight;  // top-down
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    std::string px(static_cast<size_t>(bm.bmWidth) * bm.bmHeight * 4, '\0');
    const kv::WindowDC dc(nullptr);
    const int rows = GetDIBits(dc.get(), b, 0, bm.bmHeight, &px[0], &bi, DIB_RGB_COLORS);
    if (rows != bm.bmHeight) return kvw::Raster();
    for (int y = 0; y < bm.bmHeight; ++y)
        for (int x = 0; x < bm.bmWidth; ++x) {
            const size_t i = (static_cast<size_t>(y) * bm.bmWidth + x) * 4;
            r.Set(x, y,
                  (static_cast<uint8_t>(px[i]) & static_cast<uint8_t>(px[i + 1]) & static_cast<uint8_t>(px[i + 2])) ==
                      0xFF);
        }
    return r;
}

// Which of the eleven pictures a bitmap shows: its id, 0 for no bitmap, -1
// for anything else.
inline int WhichPicture(HBITMAP b) {
    if (!b) return 0;
    const kvw::Raster r = ReadRaster(b);
    for (int id = IDB_FIRST; id <= IDB_LAST; ++id)
        if (r == kvw::PictureRaster(static_cast<uint16_t>(id))) return id;
    return -1;
}

}  // namespace kvwtest
