// The info-server window protocol: one registered message for commands and
// requests, WM_COPYDATA records, and two posted notices. Shared by both info
// servers and the Winamp provider. No windows.h here: natively testable.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace kv {

// RegisterWindowMessageA names of WM_INFOSERVER.
constexpr const char WINAMP_SERVER_MESSAGE[] = "kvWinampServer";
constexpr const char WMP_SERVER_MESSAGE[] = "kvWMP9Server";

constexpr uint32_t WM_COPYDATA_MSG = 0x004A;
constexpr uint32_t WM_INFOSERVER_EVENT = 0x0400 + 400;  // 0x590
constexpr uint32_t WM_INFOSERVER_VALUE = 0x0400 + 401;  // 0x591

// WM_INFOSERVER wParam.
enum ServerCommand : int32_t {
    ISC_HELLO = 1,       // lParam: server window, or 0 when it goes away
    ISC_DROP = 2,        // to a client: lParam 0; to a server: taken as ISC_CONNECT
    ISC_CONNECT = 3,     // lParam: client window
    ISC_ACCEPT = 4,      // lParam: server window
    ISC_DISCONNECT = 5,  // lParam: client window (sent)
    ISC_REQUEST = 10,    // lParam: a data code
};

// Request codes and WM_COPYDATA dwData.
enum DataCode : uint32_t {
    ISD_STATUS = 0x100,
    ISD_TITLE = 0x200,
    ISD_VIS_IDLE = 0x300,
    ISD_SPECTRUM = 0x400,
    ISD_BEAT = 0x500,
    ISD_VIS_OFF = 0x600,
    ISD_TITLE_UPDATE = 0x700,
    ISD_ARTIST = 0x800,
    ISD_ALBUM = 0x900,
    ISD_FILEURL = 0xA00,
    ISD_ANALYSER = 0xB00,
};

// WM_INFOSERVER_EVENT wParam.
enum ServerEvent : int32_t {
    ISE_PREVIOUS = 1,
    ISE_PLAY = 2,
    ISE_PAUSE = 3,
    ISE_STOP = 4,
    ISE_NEXT = 5,
    ISE_REPEAT = 6,   // lParam 1 on, 0 off, 2: command 40395 while repeat is on
    ISE_SHUFFLE = 7,  // lParam 1 on, 0 off
};

// WM_INFOSERVER_VALUE wParam (and ISD_BEAT for a beat level).
enum ServerValue : int32_t {
    ISV_VOLUME = 1,
    ISV_PLAY_STARTED = 2,
    ISV_STATUS_CHANGED = 3,
    ISV_INFO_CHANGED = 4,
    ISV_BUTTON_USED = 6,
    ISV_PLAYLIST_CHANGED = 7,
    ISV_POSITION = 8,
};

enum PlayState : int32_t {
    PLAY_STOPPED = 0,
    PLAY_PLAYING = 1,
    PLAY_PAUSED = 3,
};

constexpr uint32_t HELLO_CONNECT_DELAY = 2000;  // ms a client waits after ISC_HELLO
constexpr uint32_t IDT_POLL = 10;
constexpr uint32_t POLL_INTERVAL = 500;
constexpr int32_t BROADCAST_DEPTH = 3;
constexpr std::size_t SPECTRUM_BANDS = 38;
constexpr std::size_t ANALYSER_BLOCK_SIZE = 160;

// The ISD_STATUS record: eleven little-endian signed 32-bit integers.
struct PlayerStatus {
    int32_t Volume;
    int32_t Shuffle;
    int32_t Repeat;
    int32_t ListLength;
    int32_t ListPosition;
    int32_t TrackLength;
    int32_t Position;
    int32_t PlayState;
    int32_t SampleRate;
    int32_t BitRate;
    int32_t Channels;
};
static_assert(sizeof(PlayerStatus) == 44, "PlayerStatus is 44 bytes");
constexpr uint32_t PLAYER_STATUS_SIZE = sizeof(PlayerStatus);

// Reads a PlayerStatus from a received record. False, and *out untouched,
// when fewer than 44 bytes arrived; a longer record uses its first 44.
bool DecodePlayerStatus(const void* data, uint32_t size, PlayerStatus* out);

// Reads a received text record: the bytes up to the first NUL or the end of
// the record, whichever comes first, at most maxLen of them.
std::string DecodeText(const void* data, uint32_t size, std::size_t maxLen);

}  // namespace kv
