// The stand-in winamp.exe for the install tests: a main window of class
// "Winamp v1.x" that answers the play-state request, takes the play command
// and closes on WM_CLOSE, each as its control file says (program_control.h).
#include <windows.h>

#include <string>

#include "common/guard.h"
#include "common/handle.h"
#include "common/window.h"
#include "testkit/winamp-exe/program_control.h"

namespace {

using kvtest::program::Control;

// Read once at start, so the play, close, linger and life times stay fixed for the run; only
// request 104 reads the file afresh.
Control g_control;
std::string g_dir;  // the program's folder, with a trailing backslash
HWND g_main;
bool g_closing;
bool g_played;  // the play command arrived: it answers 1 from then on

// Opens and closes the file for each line, so a test can read the log while the program runs. A
// line is dropped when the file cannot be opened.
void Log(const std::string& line) {
    kv::UniqueFile f(CreateFileA((g_dir + kvtest::program::LOG_FILE).c_str(), FILE_APPEND_DATA,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, 0, nullptr));
    if (!f) return;
    const std::string text = line + "\n";
    DWORD written = 0;
    WriteFile(f.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

// Blocks the only thread, so a sent message gets its answer after the delay and timers are held up
// too.
void Wait(int ms) {
    if (ms > 0) Sleep(static_cast<DWORD>(ms));
}

LRESULT MainMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_USER:
        if (lParam == 104) {
            // The file is read again: a test may change the answer while the program runs.
            const Control now =
                kvtest::program::Parse(kvtest::program::ReadFileText(g_dir + kvtest::program::CONTROL_FILE));
            const int answer = g_played ? 1 : now.playState;
            Wait(now.answerMs);
            Log("state " + std::to_string(answer));
            return answer;
        }
        return 0;
    case WM_COMMAND:
        if (LOWORD(wParam) == 40045) {
            Wait(g_control.playMs);
            // Set before the line is logged, so a test that has seen "play" gets 1 from request
            // 104.
            g_played = true;
            Log("play");
        }
        return 0;
    case WM_CLOSE:
        if (g_closing) return 0;
        Log("close");
        // With 0 the window goes at once; with 500 a timer destroys it later and further WM_CLOSE
        // messages are ignored. With -1 neither branch runs: the window stays, and each WM_CLOSE
        // is logged again.
        if (g_control.closeMs == 0)
            DestroyWindow(wnd);
        else if (g_control.closeMs > 0) {
            g_closing = true;
            SetTimer(wnd, 1, static_cast<UINT>(g_control.closeMs), nullptr);
        }
        return 0;
    case WM_TIMER:
        if (wParam == 1) DestroyWindow(wnd);
        return 0;
    case WM_DESTROY:
        Log("gone");
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcA(wnd, msg, wParam, lParam);
    }
}

LRESULT CALLBACK MainProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return kv::Guarded<LRESULT>(0, [&] { return MainMessage(wnd, msg, wParam, lParam); });
}

void ShowMain() {
    g_main = CreateWindowExA(0, "Winamp v1.x", "Winamp", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                             GetModuleHandleA(nullptr), nullptr);
    Log("window");
}

void CALLBACK ShowMainLater(HWND, UINT, UINT_PTR id, DWORD) {
    // A timer repeats until killed; left running, it would create another window each period.
    KillTimer(nullptr, id);
    kv::Guarded([] { ShowMain(); });
}

// Ends the message loop without destroying the window, so "exit" can be logged with no "gone"
// before it.
void CALLBACK EndOfLife(HWND, UINT, UINT_PTR, DWORD) { PostQuitMessage(0); }

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    g_dir.assign(path, n < MAX_PATH ? n : 0);
    // Keeps the backslash: C:\t\winamp.exe becomes C:\t\. With no backslash, npos + 1 wraps to 0
    // and the folder is left empty.
    g_dir.erase(g_dir.find_last_of('\\') + 1);
    g_control = kvtest::program::Parse(kvtest::program::ReadFileText(g_dir + kvtest::program::CONTROL_FILE));
    Log("start " + std::to_string(GetCurrentProcessId()));

    kv::UniqueFile held;
    if (g_control.hold)
        held.reset(CreateFileA((g_dir + "plugins\\gen_kvLCDsrv.dll").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, 0, nullptr));

    kv::EnsureWindowClass(instance, "Winamp v1.x", MainProc);
    // Even with 0 the window appears only once the loop below dispatches the timer; a negative
    // value sets no timer, so no window is ever made.
    if (g_control.windowMs >= 0) SetTimer(nullptr, 0, static_cast<UINT>(g_control.windowMs), ShowMainLater);
    if (g_control.lifeMs > 0) SetTimer(nullptr, 0, static_cast<UINT>(g_control.lifeMs), EndOfLife);

    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    Wait(g_control.lingerMs);
    // Released before "exit" is logged, so a test that reads that line no longer finds the DLL
    // held here.
    held.reset();
    Log("exit");
    return 0;
}
