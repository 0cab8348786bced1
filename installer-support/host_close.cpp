/*
 * Asks a running host to close and reports whether this process runs under WOW64.
 * CloseRunningHost() finds the host by its window, tries the shared-memory command, falls back to
 * a posted message, then polls until the window is gone or the time is up. The command text goes
 * into the mapping before the event tells the host to read it.
 */
#include "installer-support/host_close.h"

#include "common/handle.h"
#include "installer-support/install_texts.h"

namespace kv::install {
namespace {

// The committed, writable bytes from the start of a view on.
std::size_t WritableBytes(void* view) {
    MEMORY_BASIC_INFORMATION info;
    if (VirtualQuery(view, &info, sizeof info) != sizeof info || info.State != MEM_COMMIT) return 0;
    const DWORD writable = PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
    if ((info.Protect & writable) == 0 || (info.Protect & (PAGE_GUARD | PAGE_NOACCESS)) != 0) return 0;
    // The region's base is the page holding view, so bytes before view are taken off: a view 16
    // bytes into a region of 4096 leaves 4080.
    const std::size_t skipped =
        static_cast<std::size_t>(static_cast<char*>(view) - static_cast<char*>(info.BaseAddress));
    return info.RegionSize > skipped ? info.RegionSize - skipped : 0;
}

}  // namespace

HWND FindHostWindow() { return FindWindowA(HOST_WINDOW_CLASS, HOST_WINDOW_TITLE); }

bool SendRemoteCommand(const char* text) {
    // Opens the host's event, or makes one that goes again with this handle.
    UniqueHandle event(CreateEventA(nullptr, FALSE, FALSE, REMOTE_EVENT_NAME));
    UniqueHandle mapping(OpenFileMappingA(FILE_MAP_WRITE, FALSE, REMOTE_DATA_NAME));
    // The event can be created without a host, but the mapping is only opened, so a missing
    // mapping ends the attempt here.
    if (!event || !mapping) return false;
    bool written = false;
    {
        // Length 0 maps the whole object without telling its size, hence WritableBytes().
        UniqueMappedView view(MapViewOfFile(mapping.get(), FILE_MAP_WRITE, 0, 0, 0));
        if (view) written = WriteCommandLine(text, static_cast<char*>(view.get()), WritableBytes(view.get())) != 0;
    }
    SetEvent(event.get());
    Sleep(REMOTE_COMMAND_PAUSE_MS);
    return written;
}

void CloseRunningHost() {
    HWND host = FindHostWindow();
    if (host == nullptr) return;
    if (!SendRemoteCommand(CLOSE_COMMAND)) PostMessageA(host, HOST_CLOSE_MESSAGE, 0, 0);
    for (int pause = 1; pause <= CLOSE_WAIT_PAUSES; ++pause) {
        Sleep(CLOSE_WAIT_PAUSE_MS);
        // Looks after pauses 1 to 5; after the sixth the function returns either way, so a look
        // would change nothing.
        if (pause < CLOSE_WAIT_PAUSES && FindHostWindow() == nullptr) return;
    }
}

int32_t QueryWow64() {
    using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, PBOOL);
    // GetModuleHandleA takes no reference: nothing to free.
    HMODULE kernel = GetModuleHandleA("kernel32");
    if (kernel == nullptr) return 0;
    auto isWow64 =
        reinterpret_cast<IsWow64ProcessFn>(reinterpret_cast<void*>(GetProcAddress(kernel, "IsWow64Process")));
    // Stays FALSE when the function is missing or fails, which gives 0.
    BOOL answer = FALSE;
    if (isWow64 != nullptr) isWow64(GetCurrentProcess(), &answer);
    return answer ? 1 : 0;
}

}  // namespace kv::install
