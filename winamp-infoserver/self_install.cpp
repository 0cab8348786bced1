#include "winamp-infoserver/self_install.h"

#include <windows.h>
#include <shellapi.h>

#include <string>

#include "common/guard.h"
#include "common/handle.h"
#include "protocol/winamp_install.h"
#include "winamp-infoserver/install_logic.h"
#include "winamp-infoserver/install_state.h"

namespace kv {
namespace {

// The play command waits no longer than this for Winamp to take it.
constexpr UINT PLAY_COMMAND_TIMEOUT_MS = 10000;

HWND FindWinamp() { return FindWindowA(WINAMP_WINDOW_CLASS, nullptr); }

// Asks a running Winamp to close and waits for its window to go.
void CloseWinamp() {
    HWND winamp = FindWinamp();
    if (winamp == nullptr) return;
    PostMessageA(winamp, WM_CLOSE, 0, 0);
    for (int poll = 0; poll < WINAMP_POLLS; ++poll) {
        const bool gone = FindWinamp() == nullptr;
        Sleep(WINAMP_POLL_MS);
        if (gone) return;
    }
}

// Starts Winamp's program by its full path and waits for its window.
HWND StartWinamp() {
    const std::string program = WinampInstallDir() + WINAMP_PROGRAM;
    ShellExecuteA(nullptr, "open", program.c_str(), nullptr, nullptr, SW_SHOWNA);
    for (int poll = 0; poll < WINAMP_POLLS; ++poll) {
        HWND winamp = FindWinamp();
        Sleep(WINAMP_POLL_MS);
        if (winamp != nullptr) return winamp;
    }
    return nullptr;
}

void SendPlayCommand(HWND winamp) {
    DWORD_PTR ignored = 0;
    SendMessageTimeoutA(winamp, WM_COMMAND, WINAMP_PLAY_COMMAND, 0, SMTO_ABORTIFHUNG, PLAY_COMMAND_TIMEOUT_MS,
                        &ignored);
}

void RestartWinamp(bool play) {
    HWND winamp = StartWinamp();
    if (winamp != nullptr && play) SendPlayCommand(winamp);
}

// The system's text for error (read right after the failing call), or
// "Error N" when it has none.
void ShowErrorBox(DWORD error) {
    char* buffer = nullptr;
    const DWORD n = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
        MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPSTR>(&buffer), 0, nullptr);
    UniqueLocal owned(buffer);
    const std::string text = ErrorBoxText(error, n != 0 && buffer != nullptr ? std::string(buffer, n) : std::string());
    MessageBoxA(nullptr, text.c_str(), ERROR_CAPTION, MB_ICONERROR | MB_OK);
}

// Up to FILE_ATTEMPTS tries of attempt(), FILE_ATTEMPT_MS apart; pauseFirst
// also waits before the first one. error is the last failure's.
template <class Attempt>
bool Attempts(int tries, bool pauseFirst, DWORD& error, Attempt attempt) {
    for (int i = 0; i < tries; ++i) {
        if (pauseFirst || i > 0) Sleep(FILE_ATTEMPT_MS);
        if (attempt()) return true;
        error = GetLastError();
    }
    return false;
}

}  // namespace

int32_t RegisterPlugin(uint32_t flags) {
    const int32_t state = CheckInstallState();
    const RegisterPlan plan = PlanRegister(state, flags);
    if (plan.Finished) return plan.Result;
    if (plan.Question != InstallQuestion::None) {
        const char* question =
            plan.Question == InstallQuestion::OlderCopy ? QUESTION_OLDER_COPY : QUESTION_MISSING_COPY;
        if (MessageBoxA(nullptr, question, INSTALL_CAPTION, MB_YESNO | MB_ICONQUESTION) != IDYES)
            return DeclinedResult(state);
    }
    if (plan.CloseWinamp) CloseWinamp();
    // A Winamp that has just closed may still hold its copy for a while.
    const std::string target = WinampInstallDir() + WINAMP_PLUGIN_FOLDER + INSTALLED_COPY_WRITTEN;
    const std::string source = OwnModulePath();
    DWORD error = ERROR_SUCCESS;
    const bool copied = Attempts(plan.CloseWinamp ? FILE_ATTEMPTS : 1, false, error,
                                 [&] { return CopyFileA(source.c_str(), target.c_str(), FALSE) != FALSE; });
    if (!copied && plan.ErrorBox) ShowErrorBox(error);
    if (plan.StartWinamp) RestartWinamp(plan.Play);
    return RegisterResult(state, copied);
}

int32_t UnregisterPlugin(uint32_t flags) {
    const int32_t state = CheckInstallState();
    const UnregisterPlan plan = PlanUnregister(state, flags);
    if (plan.Finished) return plan.Result;
    if (plan.Notice) MessageBoxA(nullptr, UNINSTALL_NOTICE, UNINSTALL_CAPTION, MB_OK);
    if (plan.CloseWinamp) CloseWinamp();
    const std::string name = WinampInstallDir() + WINAMP_PLUGIN_FOLDER + INSTALLED_COPY_DELETED;
    DWORD error = ERROR_SUCCESS;
    const bool deleted = Attempts(FILE_ATTEMPTS, true, error, [&] { return DeleteFileA(name.c_str()) != FALSE; });
    if (!deleted && plan.ErrorBox) ShowErrorBox(error);
    if (plan.StartWinamp) RestartWinamp(plan.Play);
    return UnregisterResult(deleted);
}

}  // namespace kv

// The install exports, stdcall and undecorated (gen_KvLCDSrv.def).
extern "C" int32_t WINAPI DllRegisterPlugin(int32_t flags) {
    return kv::Guarded(-kv::INST_COPY_FAILED, [&] { return kv::RegisterPlugin(static_cast<uint32_t>(flags)); });
}

extern "C" int32_t WINAPI DllUnregisterPlugin(int32_t flags) {
    return kv::Guarded(kv::UNINST_FAILED, [&] { return kv::UnregisterPlugin(static_cast<uint32_t>(flags)); });
}

extern "C" int32_t WINAPI DllRegisterServer() {
    return kv::Guarded(-kv::INST_COPY_FAILED,
                       [] { return kv::RegisterServerResult(kv::RegisterPlugin(kv::INSTF_SERVER)); });
}

extern "C" int32_t WINAPI DllUnregisterServer() {
    return kv::Guarded(kv::UNINST_FAILED, [] { return kv::UnregisterPlugin(kv::INSTF_SERVER); });
}
