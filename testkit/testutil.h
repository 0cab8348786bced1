// Small helpers for the Windows tests and stand-ins: where the built files
// are, a bounded message pump, a window search, and a child process that
// never outlives its test.
#pragma once
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include <utility>
#include <vector>

#include "common/guard.h"
#include "common/handle.h"

namespace kvtest {

// dist/<target>/<name>, as given to the test program at build time.
inline std::string DistPath(const char* name) {
#ifdef KV_DIST_DIR
    return std::string(KV_DIST_DIR) + "\\" + name;
#else
    return name;
#endif
}

// <name> beside the running program (the build tree's bin/).
inline std::string BinPath(const char* name) {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string dir(path, n);
    size_t slash = dir.find_last_of("\\/");
    return dir.substr(0, slash == std::string::npos ? 0 : slash + 1) + name;
}

// An export of a loaded library as a function pointer of type F (null when missing).
template <class F>
F ExportOf(HMODULE module, const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Dispatches this thread's messages until done() is true or timeoutMs passed.
// done() is looked at after each batch of messages and at least every pollMs
// (INFINITE: only when a message arrived, for state that only messages change).
inline bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs, DWORD pollMs = 10) {
    const DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        if (done && done()) return true;
        const DWORD spent = GetTickCount() - start;
        if (spent >= timeoutMs) return done ? done() : true;
        const DWORD left = timeoutMs - spent;
        MsgWaitForMultipleObjectsEx(0, nullptr, pollMs < left ? pollMs : left, QS_ALLINPUT, 0);
    }
}

// A stand-in's reply to the test that scripts it: a WM_COPYDATA record from
// window `from`, given up after 10 s.
inline void SendCopyDataReply(HWND to, HWND from, DWORD code, const void* data, size_t size) {
    if (!to || !IsWindow(to)) return;
    COPYDATASTRUCT cds = {code, static_cast<DWORD>(size), const_cast<void*>(data)};
    DWORD_PTR res;
    SendMessageTimeoutA(to, WM_COPYDATA, reinterpret_cast<WPARAM>(from), reinterpret_cast<LPARAM>(&cds), SMTO_NORMAL,
                        10000, &res);
}

// The names in a loaded module's export table with their ordinals. Offsets
// and counts of the table are checked against the image size.
inline std::vector<std::pair<std::string, WORD>> ExportNames(HMODULE module) {
    std::vector<std::pair<std::string, WORD>> names;
    if (module == nullptr) return names;
    const auto* base = reinterpret_cast<const uint8_t*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const DWORD imageSize = nt->OptionalHeader.SizeOfImage;
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    if (dir.VirtualAddress == 0 || dir.VirtualAddress + sizeof(IMAGE_EXPORT_DIRECTORY) > imageSize) return names;
    const auto* exp = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
    if (exp->AddressOfNames + 4ull * exp->NumberOfNames > imageSize ||
        exp->AddressOfNameOrdinals + 2ull * exp->NumberOfNames > imageSize)
        return names;
    const auto* nameRvas = reinterpret_cast<const DWORD*>(base + exp->AddressOfNames);
    const auto* ordinals = reinterpret_cast<const WORD*>(base + exp->AddressOfNameOrdinals);
    for (DWORD i = 0; i < exp->NumberOfNames; ++i) {
        if (nameRvas[i] >= imageSize) continue;
        const char* name = reinterpret_cast<const char*>(base + nameRvas[i]);
        std::size_t n = 0;
        while (n < imageSize - nameRvas[i] && name[n] != '\0')
            ++n;
        names.emplace_back(std::string(name, n), static_cast<WORD>(ordinals[i] + exp->Base));
    }
    return names;
}

// Dispatches messages for ms milliseconds.
inline void PumpFor(DWORD ms) { PumpUntil(nullptr, ms); }

// "0x1F"
inline std::string Hex(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%X", static_cast<unsigned>(v));
    return b;
}

// Top-level windows of a process (0: any), by class and title (null: any),
// in the order the window manager lists them; with thread, only that thread's.
struct WindowQuery {
    DWORD Pid = 0;
    const char* Class = nullptr;
    const char* Title = nullptr;
    DWORD Thread = 0;
};
inline BOOL CALLBACK CollectQueriedWindow(HWND w, LPARAM p) {
    kv::Guarded([&] {
        auto* q = reinterpret_cast<std::pair<const WindowQuery*, std::vector<HWND>*>*>(p);
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        char c[64] = {}, t[128] = {};
        GetClassNameA(w, c, sizeof c);
        GetWindowTextA(w, t, sizeof t);
        const WindowQuery& k = *q->first;
        if ((!k.Pid || pid == k.Pid) && (!k.Class || !std::strcmp(c, k.Class)) &&
            (!k.Title || !std::strcmp(t, k.Title)))
            q->second->push_back(w);
    });
    return TRUE;
}
inline std::vector<HWND> FindWindows(const WindowQuery& query) {
    std::vector<HWND> found;
    std::pair<const WindowQuery*, std::vector<HWND>*> state(&query, &found);
    if (query.Thread)
        EnumThreadWindows(query.Thread, CollectQueriedWindow, reinterpret_cast<LPARAM>(&state));
    else
        EnumWindows(CollectQueriedWindow, reinterpret_cast<LPARAM>(&state));
    return found;
}
inline HWND FindFirstWindow(const WindowQuery& query) {
    std::vector<HWND> w = FindWindows(query);
    return w.empty() ? nullptr : w[0];
}

// A child process started from a command line; killed if still running when
// the object goes away.
class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() { Kill(); }

    bool Start(const std::string& commandLine) {
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        std::string cl = commandLine;
        PROCESS_INFORMATION pi = {};
        if (!CreateProcessA(nullptr, &cl[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
        kv::UniqueHandle thread(pi.hThread);
        process_.reset(pi.hProcess);
        id_ = pi.dwProcessId;
        return true;
    }
    // Waits at most timeoutMs; true with *exitCode when the process ended.
    bool Wait(DWORD timeoutMs, DWORD* exitCode = nullptr) {
        if (!process_) return false;
        const HANDLE process = process_.get();
        // Keep handling messages sent to this thread while waiting.
        const DWORD start = GetTickCount();
        for (;;) {
            DWORD r = MsgWaitForMultipleObjects(1, &process, FALSE, 10, QS_ALLINPUT);
            if (r == WAIT_OBJECT_0) break;
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageA(&msg);
            if (GetTickCount() - start >= timeoutMs) return false;
        }
        if (exitCode) GetExitCodeProcess(process, exitCode);
        return true;
    }
    void Kill() {
        if (!process_) return;
        if (WaitForSingleObject(process_.get(), 0) != WAIT_OBJECT_0) {
            TerminateProcess(process_.get(), 99);
            WaitForSingleObject(process_.get(), 5000);
        }
        process_.reset();
    }
    DWORD Id() const { return id_; }
    HANDLE Handle() const { return process_.get(); }

private:
    kv::UniqueHandle process_;
    DWORD id_ = 0;
};

// Writes one registry value, making its key when it is not there.
inline bool SetRegistryValue(HKEY root, const std::string& path, const char* name, DWORD type, const void* data,
                             size_t size) {
    HKEY created = nullptr;
    if (RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &created, nullptr) != ERROR_SUCCESS)
        return false;
    const kv::UniqueRegKey key(created);
    return RegSetValueExA(key.get(), name, 0, type, static_cast<const BYTE*>(data), static_cast<DWORD>(size)) ==
           ERROR_SUCCESS;
}

// A registry value saved when made and put back when gone (or by Restore):
// written again as it was, or deleted when it was not there; a key that was
// not there is removed again. A null name is the key's default value.
class SavedRegistryValue {
public:
    SavedRegistryValue(HKEY root, const char* path, const char* name)
        : root_(root), path_(path), name_(name != nullptr ? name : "") {
        HKEY opened = nullptr;
        if (RegOpenKeyExA(root, path, 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS) return;
        const kv::UniqueRegKey key(opened);
        keyExisted_ = true;
        DWORD size = 0;
        if (RegQueryValueExA(key.get(), name_.c_str(), nullptr, &type_, nullptr, &size) != ERROR_SUCCESS) return;
        data_.resize(size);
        existed_ = RegQueryValueExA(key.get(), name_.c_str(), nullptr, &type_, data_.data(), &size) == ERROR_SUCCESS;
        data_.resize(size);
    }
    ~SavedRegistryValue() { Restore(); }
    SavedRegistryValue(const SavedRegistryValue&) = delete;
    SavedRegistryValue& operator=(const SavedRegistryValue&) = delete;

    bool KeyExisted() const { return keyExisted_; }
    bool Set(DWORD type, const void* data, size_t size) const {
        return SetRegistryValue(root_, path_, name_.c_str(), type, data, size);
    }
    void Delete() const {
        HKEY opened = nullptr;
        if (RegOpenKeyExA(root_, path_.c_str(), 0, KEY_SET_VALUE, &opened) != ERROR_SUCCESS) return;
        const kv::UniqueRegKey key(opened);
        RegDeleteValueA(key.get(), name_.c_str());
    }
    // False when the saved value could not be written back.
    bool Restore() {
        if (restored_) return true;
        restored_ = true;
        if (!keyExisted_) {
            RegDeleteKeyA(root_, path_.c_str());
            return true;
        }
        if (!existed_) {
            Delete();
            return true;
        }
        return Set(type_, data_.data(), data_.size());
    }

private:
    HKEY root_;
    std::string path_, name_;
    bool keyExisted_ = false, existed_ = false, restored_ = false;
    DWORD type_ = REG_NONE;
    std::vector<BYTE> data_;
};

}  // namespace kvtest
