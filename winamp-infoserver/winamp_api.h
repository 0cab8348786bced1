// The few parts of Winamp's interface that the plug-in uses: requests sent to
// its main window as WM_USER (lParam = request, wParam = datum), the
// notifications that arrive there, and its WM_COMMAND ids. Declared here from
// what the plug-in relies on; no windows.h, so the pure code can use it too.
#pragma once
#include <cstdint>

namespace winamp {

constexpr uint32_t WM_REQUEST = 0x0400;  // WM_USER

// Requests, the lParam of WM_USER.
enum Request : int32_t {
    REQ_START_PLAY = 102,   // notification: playback was asked to start
    REQ_PLAY_STATE = 104,   // 1 playing, 3 paused, else stopped
    REQ_OUTPUT_TIME = 105,  // datum 0: position in ms; 1: track length in s
    REQ_SET_VOLUME = 122,   // datum 0..255 sets it; REQ_VOLUME_QUERY asks for it
    REQ_LIST_LENGTH = 124,
    REQ_LIST_POSITION = 125,  // 0-based
    REQ_STREAM_INFO = 126,    // datum 0 sample rate (kHz), 1 bit rate, 2 channels
    REQ_ENTRY_FILE = 211,     // datum index: address of its file name, or 0
    REQ_ENTRY_TITLE = 212,    // datum index: address of its title, or 0
    REQ_SHUFFLE = 250,
    REQ_REPEAT = 251,
    REQ_FILE_TAG = 290,       // datum: address of a FileTagRequest
    REQ_CHANGE_NOTICE = 603,  // datum 0 title, 2 status, 4 info changed
    REQ_ANALYSER_FUNC = 800,  // datum 0: AnalyserGet, 1: AnalyserSetRequest
    REQ_PLAYLIST_CHANGED = 3002,
};

constexpr int32_t VOLUME_QUERY = -666;  // datum of REQ_SET_VOLUME that only asks

enum ChangeNotice : int32_t {
    CHANGED_TITLE = 0,
    CHANGED_STATUS = 2,
    CHANGED_INFO = 4,
};

// WM_COMMAND ids of the main window.
enum Command : uint32_t {
    CMD_REPEAT = 40022,
    CMD_SHUFFLE = 40023,
    CMD_PREVIOUS = 40044,
    CMD_PLAY = 40045,
    CMD_PAUSE = 40046,
    CMD_STOP = 40047,
    CMD_NEXT = 40048,
    CMD_VOLUME_UP = 40058,
    CMD_VOLUME_DOWN = 40059,
    CMD_40395 = 40395,
};

// Request REQ_FILE_TAG: one metadata field of a file, written into Buffer.
struct FileTagRequest {
    const char* FileName;
    const char* FieldName;
    char* Buffer;
    uint32_t BufferSize;  // one less than the buffer
};
#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(FileTagRequest) == 16, "FileTagRequest is four 32-bit fields");
#endif

constexpr uint32_t FILE_TAG_BUFFER = 256;

// Analyser functions handed out on REQ_ANALYSER_FUNC; C calling convention.
using AnalyserGetFn = const char* (*)();
using AnalyserSetRequestFn = void (*)(int32_t);

}  // namespace winamp
