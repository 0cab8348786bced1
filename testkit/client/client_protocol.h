// Control channel of the protocol client (infoserver_client.exe in the build
// tree's bin/).
//
// infoserver_client.exe [--name REGISTERED_NAME] [--children] [--report HWND]
//   Registers WM_INFOSERVER under the name ("kvWinampServer" by default),
//   creates a hidden top-level protocol window (class PROTOCOL_CLASS; with
//   --children also a child of it and a grandchild, which record too) and
//   records, in arrival order, every WM_INFOSERVER, WM_COPYDATA (code and
//   bytes), WM_INFOSERVER_EVENT and WM_INFOSERVER_VALUE that window receives,
//   answering each with 1. It sends nothing by itself (unless told to misbehave,
//   CMD_MISBEHAVE): tests tell it what to
//   post or send through its message-only control window (class CONTROL_CLASS),
//   with WM_COPYDATA as for the stand-in Winamp: dwData a command, the payload
//   the reply window and then the arguments (testkit/winamp/wire.h).
#pragma once
#include <cstdint>

namespace kvtest {
namespace client {

constexpr const char CONTROL_CLASS[] = "KvProtocolClientControl";
constexpr const char PROTOCOL_CLASS[] = "KvProtocolClient";

enum Command : uint32_t {
    // u32 TargetFlags, u32 target window, u32 message (0: WM_INFOSERVER), i32 wParam, i32 lParam
    CMD_POST = 1,            // result: PostMessageA's
    CMD_SEND = 2,            // result: the receiver's answer (SendMessageTimeoutA, 10 s)
    CMD_GET_RECORD = 3,      // u32 first; REPLY_RECORD, after the queue was drained
    CMD_CLEAR = 4,           // forgets the record
    CMD_DESTROY_WINDOW = 5,  // destroys the protocol window without a word to the server
    CMD_CREATE_WINDOW = 6,   // a new protocol window; result: its handle
    CMD_HANG = 7,            // u32 ms (at most 60000): the thread stops handling messages that long
    CMD_GET_INFO = 8,        // REPLY_INFO with ClientInfo
    CMD_EXIT = 9,
    // u32 MisbehaviourFlags, u32 ms, u32 window (0: the record's wParam): how
    // the protocol window misbehaves from now on; result 1
    CMD_MISBEHAVE = 10,
};

// Hostile or slow clients, as CMD_MISBEHAVE sets them. The one-shot ones
// act once and are then cleared.
enum MisbehaviourFlags : uint32_t {
    CLOSE_ON_RECORD = 1,    // one-shot: during a WM_COPYDATA, WM_CLOSE sent to the window
    CLOSE_ON_DROP = 2,      // one-shot: during a sent ISC_DROP, WM_CLOSE sent to the window
    SLOW_RECORDS = 4,       // each WM_COPYDATA answered after ms, taking messages meanwhile
    RECONNECT_ON_DROP = 8,  // one-shot: during a sent ISC_DROP, ISC_CONNECT sent back to the server
};

enum TargetFlags : uint32_t {
    TO_BROADCAST = 1,  // HWND_BROADCAST instead of the target
    TO_SERVER = 2,     // the server window last announced or accepting, instead of the target
    LPARAM_SELF = 4,   // lParam := the protocol window
};

enum Reply : uint32_t {
    REPLY_READY = 0x2001,   // ClientInfo
    REPLY_RECORD = 0x2002,  // u32 total, u32 first, u32 count, count x (RecordEntry, bytes)
    REPLY_INFO = 0x2003,    // ClientInfo
};

enum Kind : uint32_t {
    K_INFOSERVER = 1,
    K_COPYDATA = 2,
    K_EVENT = 3,
    K_VALUE = 4,
};

enum RecordFlags : uint32_t {
    REC_SENT = 1,         // the message was sent, not posted (InSendMessage)
    REC_IN_OWN_SEND = 2,  // it arrived while the client itself waited in CMD_SEND
};

struct RecordEntry {
    uint32_t seq;
    uint32_t kind;
    int32_t wParam;
    int32_t lParam;
    uint32_t dwData;  // WM_COPYDATA only
    uint32_t cbData;  // WM_COPYDATA only, as received
    uint32_t flags;
    uint32_t tick;   // GetTickCount on arrival
    uint32_t depth;  // receiving window: 0 the protocol window, 1 its child, 2 the grandchild
};

struct ClientInfo {
    uint32_t controlWnd;
    uint32_t protocolWnd;
    uint32_t serverWnd;
    uint32_t pid;
    uint32_t recordCount;
    uint32_t infoServerMsg;
};

constexpr uint32_t MAX_COPY = 65536;  // bytes kept of one WM_COPYDATA

}  // namespace client
}  // namespace kvtest
