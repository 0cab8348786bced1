/*
 * Rejects dead handles first, then compares the window's process id with this process's.
 */
#include "protocol/peer_window.h"

namespace kv {

bool AcceptableClient(HWND window) {
    if (!IsWindow(window)) return false;
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    return process != 0 && process != GetCurrentProcessId();
}

}  // namespace kv
