// Helpers of the install tests: a test tree with a Winamp folder and a setup folder, the stand-in
// winamp.exe scripted through its control file, the library under test
// loaded from a copy (under a chosen name, with a chosen version), and the
// message boxes of this process answered from another thread.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/handle.h"
#include "testkit/testutil.h"
#include "testkit/winamp_registry.h"
#include "testkit/winamp-exe/program_control.h"

namespace itest {

using kvtest::program::Control;

// HKCU "SOFTWARE\Winamp", put back after the test.
using WinampKey = kvtest::WinampRegistryGuard;

inline bool FileThere(const std::string& path) {
    const DWORD a = GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// Holds a file open as Winamp holds a plug-in it has loaded: others may read
// it (its version, say), not write or delete it.
inline kv::UniqueFile HoldFile(const std::string& path) {
    return kv::UniqueFile(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
}

// The file version of path as "a.b.c.d", or "none".
inline std::string VersionOf(const std::string& path) {
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
    std::vector<char> block(size ? size : 1);
    void* record = nullptr;
    UINT length = 0;
    if (size == 0 || !GetFileVersionInfoA(path.c_str(), 0, size, block.data()) ||
        !VerQueryValueA(block.data(), "\\", &record, &length) || length < sizeof(VS_FIXEDFILEINFO))
        return "none";
    const VS_FIXEDFILEINFO* f = static_cast<const VS_FIXEDFILEINFO*>(record);
    return std::to_string(f->dwFileVersionMS >> 16) + "." + std::to_string(f->dwFileVersionMS & 0xFFFF) + "." +
           std::to_string(f->dwFileVersionLS >> 16) + "." + std::to_string(f->dwFileVersionLS & 0xFFFF);
}

// Replaces the version block of the DLL at path with the one of a fixture.
inline bool TakeVersionBlock(const std::string& path, const std::string& fixture) {
    std::vector<char> bytes;
    {
        kv::UniqueModule data(LoadLibraryExA(fixture.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
        if (!data) return false;
        HRSRC found = FindResourceA(data.get(), MAKEINTRESOURCEA(VS_VERSION_INFO), MAKEINTRESOURCEA(16));
        HGLOBAL loaded = found ? LoadResource(data.get(), found) : nullptr;
        const char* p = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
        if (p == nullptr) return false;
        bytes.assign(p, p + SizeofResource(data.get(), found));
    }
    HANDLE update = BeginUpdateResourceA(path.c_str(), FALSE);
    if (update == nullptr) return false;
    const bool put =
        UpdateResourceA(update, MAKEINTRESOURCEA(16), MAKEINTRESOURCEA(VS_VERSION_INFO),
                        MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), bytes.data(), static_cast<DWORD>(bytes.size()));
    return EndUpdateResourceA(update, put ? FALSE : TRUE) && put;
}

// Spoils the fixed version record in the file at path: its signature, or
// its stated length (cut to 32 bytes).
enum class Spoil { Signature, Length };
inline bool SpoilVersionRecord(const std::string& path, Spoil how) {
    std::string bytes = kvtest::program::ReadFileText(path);
    const std::string signature("\xBD\x04\xEF\xFE", 4);
    const std::string key("V\0S\0_\0V\0E\0R\0S\0I\0O\0N\0_\0I\0N\0F\0O\0", 30);
    const size_t at = how == Spoil::Signature ? bytes.find(signature) : bytes.find(key);
    if (at == std::string::npos || at < 4) return false;
    if (how == Spoil::Signature)
        bytes[at] = '\xBE';
    else
        bytes.replace(at - 4, 2, std::string("\x20\0", 2));  // wValueLength
    kv::UniqueFile f(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD written = 0;
    return f && WriteFile(f.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

// A version fixture DLL of bin/: "1.6.0.1" ... or "none".
inline std::string Fixture(const std::string& version) {
    std::string name = "version_" + version + ".dll";
    for (char& c : name)
        if (c == '.' && &c != &name[name.size() - 4]) c = '_';
    return kvtest::BinPath(name.c_str());
}

// %TEMP%\kvinstall-<pid>-<n>\ with Winamp\ (and its plugins\) and setup\;
// removed with everything in it, after every stand-in started there is gone.
class InstallTree {
public:
    InstallTree() {
        static int count = 0;
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        root_ = std::string(temp) + "kvinstall-" + std::to_string(GetCurrentProcessId()) + "-" +
                std::to_string(++count) + "\\";
        CreateDirectoryA(root_.c_str(), nullptr);
        CreateDirectoryA(Winamp().c_str(), nullptr);
        CreateDirectoryA((Winamp() + "plugins").c_str(), nullptr);
        CreateDirectoryA(Setup().c_str(), nullptr);
    }
    ~InstallTree() {
        EndStandins();
        RemoveTree(root_);
    }
    InstallTree(const InstallTree&) = delete;
    InstallTree& operator=(const InstallTree&) = delete;

    const std::string& Root() const { return root_; }
    std::string Winamp() const { return root_ + "Winamp\\"; }
    std::string Setup() const { return root_ + "setup\\"; }
    std::string Program() const { return Winamp() + "winamp.exe"; }
    std::string Copy() const { return Winamp() + "plugins\\gen_KvLCDSrv.dll"; }

    // winamp.exe, the stand-in, with its control file.
    bool AddProgram(const Control& control = Control()) {
        return CopyFileA(kvtest::BinPath("winamp_program.exe").c_str(), Program().c_str(), FALSE) && Script(control);
    }
    bool Script(const Control& control) {
        const std::string text = kvtest::program::Format(control);
        kv::UniqueFile f(CreateFileA((Winamp() + kvtest::program::CONTROL_FILE).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                     nullptr, CREATE_ALWAYS, 0, nullptr));
        DWORD written = 0;
        return f && WriteFile(f.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
               written == text.size();
    }
    // An installed copy: a fixture DLL, or nothing but a plain file.
    bool Install(const std::string& from) { return CopyFileA(from.c_str(), Copy().c_str(), FALSE) != FALSE; }

    // Starts the stand-in as a user would and waits for its window.
    HWND StartWinamp() {
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi = {};
        std::string commandLine = "\"" + Program() + "\"";
        if (!CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
            return nullptr;
        kv::UniqueHandle process(pi.hProcess), thread(pi.hThread);  // it outlives them; EndStandins ends it
        HWND w = nullptr;
        kvtest::PumpUntil([&] { return (w = FindWindowA("Winamp v1.x", nullptr)) != nullptr; }, 10000);
        return w;
    }

    std::vector<std::string> Log() const {
        return kvtest::program::Lines(kvtest::program::ReadFileText(Winamp() + kvtest::program::LOG_FILE));
    }
    int Count(const std::string& what) const {
        int n = 0;
        for (const std::string& line : Log())
            n += line == what || line.compare(0, what.size() + 1, what + " ") == 0;
        return n;
    }
    // The events of the log without the pids, as one line: "start window state close gone exit ...".
    std::string Events() const {
        std::string s;
        for (const std::string& line : Log())
            s += (s.empty() ? "" : " ") + line.substr(0, line.find(' '));
        return s;
    }

    // Waits until every stand-in started here has ended; kills those left after timeoutMs.
    void EndStandins(DWORD timeoutMs = 0) {
        for (const std::string& line : Log()) {
            if (line.compare(0, 6, "start ") != 0) continue;
            const DWORD pid = static_cast<DWORD>(std::stoul(line.substr(6)));
            kv::UniqueHandle p(
                OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
            if (!p || !IsProgram(p.get())) continue;
            if (WaitForSingleObject(p.get(), timeoutMs) != WAIT_OBJECT_0) {
                TerminateProcess(p.get(), 99);
                WaitForSingleObject(p.get(), 5000);
            }
        }
    }

private:
    bool IsProgram(HANDLE process) const {
        char image[MAX_PATH];
        DWORD n = MAX_PATH;
        return QueryFullProcessImageNameA(process, 0, image, &n) && lstrcmpiA(image, Program().c_str()) == 0;
    }

    static void RemoveTree(const std::string& dir) {
        WIN32_FIND_DATAA fd;
        kv::UniqueFind find(FindFirstFileA((dir + "*").c_str(), &fd));
        if (find) {
            do {
                const std::string name = fd.cFileName;
                if (name == "." || name == "..") continue;
                if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    RemoveTree(dir + name + "\\");
                else
                    DeleteFileA((dir + name).c_str());
            } while (FindNextFileA(find.get(), &fd));
        }
        find.reset();
        RemoveDirectoryA(dir.c_str());
    }

    std::string root_;
};

// The library under test: dist's gen_KvLCDSrv.dll copied into setup\ under a
// name, with the version block of a fixture when one is given, and loaded.
class Library {
public:
    bool Load(const InstallTree& tree, const std::string& version = "", const std::string& name = "gen_KvLCDSrv.dll") {
        path_ = tree.Setup() + name;
        if (!CopyFileA(kvtest::DistPath("gen_KvLCDSrv.dll").c_str(), path_.c_str(), FALSE)) return false;
        if (!version.empty() && !TakeVersionBlock(path_, Fixture(version))) return false;
        module_.reset(LoadLibraryA(path_.c_str()));
        if (!module_) return false;
        reg_ = Find<Export>("DllRegisterPlugin");
        unreg_ = Find<Export>("DllUnregisterPlugin");
        regServer_ = Find<Server>("DllRegisterServer");
        unregServer_ = Find<Server>("DllUnregisterServer");
        return reg_ && unreg_ && regServer_ && unregServer_;
    }
    const std::string& Path() const { return path_; }
    int32_t Register(int32_t flags) const { return reg_(flags); }
    int32_t Unregister(int32_t flags) const { return unreg_(flags); }
    int32_t RegisterServer() const { return regServer_(); }
    int32_t UnregisterServer() const { return unregServer_(); }

private:
    template <class F>
    F Find(const char* name) const {
        return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module_.get(), name)));
    }
    typedef int32_t(WINAPI* Export)(int32_t);
    typedef int32_t(WINAPI* Server)();
    std::string path_;
    kv::UniqueModule module_;
    Export reg_ = nullptr, unreg_ = nullptr;
    Server regServer_ = nullptr, unregServer_ = nullptr;
};

// A message box as the answering thread saw it.
struct Box {
    std::string caption, text;
    std::string buttons;  // "YN", "O", ...: the visible buttons
    std::string icon;     // "question", "error", "" for none
};

// Answers every message box of this process with the given button (IDYES,
// IDNO, IDOK) while it lives; a box that has no such button gets its first.
class Boxes {
public:
    explicit Boxes(int answer = IDOK) : answer_(answer), thread_([this] { Run(); }) {}
    ~Boxes() { Stop(); }
    Boxes(const Boxes&) = delete;
    Boxes& operator=(const Boxes&) = delete;

    std::vector<Box> Stop() {
        if (thread_.joinable()) {
            stop_ = true;
            thread_.join();
        }
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_;
    }

private:
    // A message box of this process, once it shows.
    static HWND FindBox() {
        kvtest::WindowQuery query;
        query.Pid = GetCurrentProcessId();
        query.Class = "#32770";
        for (HWND w : kvtest::FindWindows(query))
            if (IsWindowVisible(w)) return w;
        return nullptr;
    }
    static bool Shown(HWND dlg, int id) {
        HWND b = GetDlgItem(dlg, id);
        return b != nullptr && IsWindowVisible(b);
    }
    static std::string IconOf(HWND dlg) {
        for (int id : {0x14, 0x440}) {  // the icon control, as either system numbers it
            HWND c = GetDlgItem(dlg, id);
            if (c == nullptr || !IsWindowVisible(c)) continue;
            HICON icon = reinterpret_cast<HICON>(SendMessageA(c, STM_GETICON, 0, 0));
            if (icon == nullptr) continue;
            if (icon == LoadIconA(nullptr, IDI_QUESTION)) return "question";
            if (icon == LoadIconA(nullptr, IDI_ERROR)) return "error";
            return "other";
        }
        return "";
    }
    void Run() {
        while (!stop_) {
            HWND dlg = FindBox();
            if (dlg == nullptr) {
                Sleep(20);
                continue;
            }
            Sleep(50);  // let it finish drawing
            Box box;
            char text[1024] = {};
            GetWindowTextA(dlg, text, sizeof text);
            box.caption = text;
            GetDlgItemTextA(dlg, 0xFFFF, text, sizeof text);
            box.text = text;
            const struct {
                int id;
                char letter;
            } buttons[] = {{IDYES, 'Y'}, {IDNO, 'N'}, {IDOK, 'O'}, {IDCANCEL, 'C'}};
            int press = 0;
            for (const auto& b : buttons)
                if (Shown(dlg, b.id)) {
                    box.buttons += b.letter;
                    if (press == 0 || b.id == answer_) press = b.id;
                }
            box.icon = IconOf(dlg);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                seen_.push_back(box);
            }
            PostMessageA(dlg, WM_COMMAND, MAKEWPARAM(press ? press : IDOK, BN_CLICKED), 0);
            for (int i = 0; i < 250 && IsWindow(dlg); ++i)
                Sleep(20);
        }
    }

    const int answer_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<Box> seen_;
    std::thread thread_;
};

// Boxes as "caption|text|buttons|icon", joined by " + ".
inline std::string Describe(const std::vector<Box>& boxes) {
    std::string s;
    for (const Box& b : boxes)
        s += (s.empty() ? "" : " + ") + b.caption + "|" + b.text + "|" + b.buttons + "|" + b.icon;
    return s;
}

// The error box for a system error, as the system words it.
inline std::string ErrorBox(DWORD error) {
    char text[512] = {};
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text, sizeof text,
                   nullptr);
    return std::string("Error|") + text + "|O|error";
}

// "0x124", "-0x48": results of the exports.
inline std::string Hex(int32_t v) {
    return v < 0 ? "-" + kvtest::Hex(0u - static_cast<uint32_t>(v)) : kvtest::Hex(static_cast<uint32_t>(v));
}

}  // namespace itest
