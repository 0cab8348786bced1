// Closing a running host: its main window, its remote-command channel (an
// event and a file mapping it owns) and the fallback close message.
#pragma once
#include <windows.h>

#include <cstdint>

namespace kv::install {

constexpr char HOST_WINDOW_CLASS[] = "TApplication";
constexpr char HOST_WINDOW_TITLE[] = "Korvantis Verdalis";
constexpr char REMOTE_EVENT_NAME[] = "kv_remote_cntr";
constexpr char REMOTE_DATA_NAME[] = "kv_remote_data";
constexpr char CLOSE_COMMAND[] = "/a:remote /a:close";
constexpr UINT HOST_CLOSE_MESSAGE = WM_USER + 0x148;  // 0x548
constexpr DWORD REMOTE_COMMAND_PAUSE_MS = 100;        // the host reads the buffer meanwhile
constexpr int CLOSE_WAIT_PAUSES = 6;
constexpr DWORD CLOSE_WAIT_PAUSE_MS = 1000;

HWND FindHostWindow();

// Writes text into the host's command buffer and sets its event. True when
// the text was written; the event is set whenever both objects were opened.
bool SendRemoteCommand(const char* text);

// Asks a running host to close, by command or else by HOST_CLOSE_MESSAGE,
// and waits 1 to 6 seconds for its window to go. No host: returns at once.
void CloseRunningHost();

// 1 when this process runs under WOW64, else 0 (also without IsWow64Process).
int32_t QueryWow64();

}  // namespace kv::install
