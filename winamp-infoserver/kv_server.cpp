/*
 * Serves one client window with Winamp's status, titles and events. The control turns window
 * messages into the three On... handlers, which answer by posting small values or by sending
 * strings and records with a time limit. A send can let other messages in, even a reconnect or
 * Quit, so each handler opens a HandlerScope that counts nesting and puts off deletion until the
 * outermost one ends. The flags shutDown_ and skipClient_ stop further sends once the server has
 * quit or the client has failed to answer.
 */
#include "winamp-infoserver/kv_server.h"

#include "protocol/infoserver.h"
#include "protocol/peer_window.h"
#include "winamp-infoserver/control_codes.h"
#include "winamp-infoserver/values.h"
#include "winamp-infoserver/vis_levels.h"
#include "winamp-infoserver/winamp_api.h"

namespace kv {
namespace {

HWND AsWindow(LPARAM value) { return reinterpret_cast<HWND>(value); }

}  // namespace

TKvWinampServer::TKvWinampServer(HWND winampWnd)
    : WinampWnd(winampWnd), Ctrl(std::make_unique<TWinAMPCtrl>(winampWnd)) {
    Ctrl->OnButton = ButtonHandler::Bind<&TKvWinampServer::OnButtonEvent>(this);
    Ctrl->OnState = StateHandler::Bind<&TKvWinampServer::OnStateEvent>(this);
    Ctrl->OnMessage = MessageHandler::Bind<&TKvWinampServer::OnServerMessage>(this);
    LoadAnalyserFunctions(winampWnd);
}

// Shutdown still needs the control to clear its handlers, so the control is released afterwards.
TKvWinampServer::~TKvWinampServer() {
    Shutdown();
    Ctrl.reset();
}

// With a handler still on the stack, deleting now would pull the object from under it. The server
// is only marked, and the last HandlerScope deletes it.
void TKvWinampServer::Quit(TKvWinampServer* server) {
    if (server == nullptr) return;
    server->Shutdown();
    if (server->handlers_ > 0)
        server->deleteWhenIdle_ = true;
    else
        delete server;
}

void TKvWinampServer::Shutdown() {
    // Quit and the destructor both come here, so the second call must do nothing.
    if (shutDown_) return;
    // Handlers called from inside the drop's send return at once.
    shutDown_ = true;
    DisconnectClient(ClientWnd);
    if (VisTimer != 0) KillTimer(ServerWnd(), IDT_VIS);
    if (PollTimer != 0) KillTimer(ServerWnd(), IDT_POLL);
    VisTimer = PollTimer = 0;
    // The control lives on while a deferred deletion waits; clearing the handlers keeps new events
    // from reaching the server.
    Ctrl->OnButton.Clear();
    Ctrl->OnState.Clear();
    Ctrl->OnMessage.Clear();
}

// Only the outermost scope acts. It forgets the unresponsive client, so the next event tries it
// again, and deletes last because no member may be used after that. Handlers declare their scope
// first so that it is destroyed after their other locals.
TKvWinampServer::HandlerScope::~HandlerScope() {
    if (--server_->handlers_ > 0) return;
    server_->skipClient_ = nullptr;
    if (server_->deleteWhenIdle_) delete server_;
}

void TKvWinampServer::ConnectClient(HWND window) {
    // A null window passes this check: it drops the current client without setting a new one.
    if (window != nullptr && !AcceptableClient(window)) return;
    ++connects_;
    if (PollTimer != 0) {
        KillTimer(ServerWnd(), IDT_POLL);
        PollTimer = 0;
    }
    // Posted, not sent, so an old client that hangs cannot delay the new one. If the same window
    // connects again, it receives ISC_DROP before ISC_ACCEPT.
    if (ClientWnd != nullptr) PostMessageA(ClientWnd, InfoServerMessage(), ISC_DROP, 0);
    ClientWnd = window;
    if (window != nullptr) {
        PostMessageA(window, InfoServerMessage(), ISC_ACCEPT, reinterpret_cast<LPARAM>(ServerWnd()));
        PollTimer = SetTimer(ServerWnd(), IDT_POLL, POLL_INTERVAL, nullptr);
    }
}

void TKvWinampServer::DisconnectClient(HWND window) {
    // Only the current client can end the connection; a late request from a replaced one is
    // ignored.
    if (ClientWnd == nullptr || window != ClientWnd) return;
    SetVisMode(VIS_OFF);
    if (PollTimer != 0) {
        KillTimer(ServerWnd(), IDT_POLL);
        PollTimer = 0;
    }
    // Noted before the send, which may let ConnectClient run. If the count goes from 3 to 4
    // meanwhile, ClientWnd belongs to the new connection and must not be cleared.
    const uint32_t connects = connects_;
    const HWND client = ClientWnd;
    if (IsWindow(client) && client != skipClient_) {
        DWORD_PTR ignored;
        if (!SendMessageTimeoutA(client, InfoServerMessage(), ISC_DROP, 0, SMTO_ABORTIFHUNG, CLIENT_SEND_TIMEOUT,
                                 &ignored))
            skipClient_ = client;
    }
    // A client that connected again (the same window too) while it handled
    // ISC_DROP stays connected.
    if (connects_ == connects) ClientWnd = nullptr;
}

void TKvWinampServer::PostToClient(UINT message, WPARAM wParam, LPARAM lParam) {
    if (ClientWnd != nullptr) PostMessageA(ClientWnd, message, wParam, lParam);
}

void TKvWinampServer::PostValueToClient(int32_t code, int32_t value) {
    PostToClient(WM_INFOSERVER_VALUE, static_cast<WPARAM>(code), static_cast<LPARAM>(value));
}

// Tells the caller whether to go on with further sends. Having no client counts as success, while
// a shutdown or a client that failed to answer gives false. The client's own answer is not looked
// at.
bool TKvWinampServer::SendToClient(UINT message, WPARAM wParam, LPARAM lParam, UINT timeoutMs) {
    const HWND client = ClientWnd;
    if (shutDown_) return false;
    if (client == nullptr) return true;
    if (client == skipClient_) return false;
    DWORD_PTR ignored;
    // After one failure the window is skipped until the outermost handler ends, so a series of
    // sends waits for a hung client only once.
    if (!SendMessageTimeoutA(client, message, wParam, lParam, SMTO_ABORTIFHUNG, timeoutMs, &ignored))
        skipClient_ = client;
    // Winamp may have quit the server inside the send.
    return !shutDown_ && client != skipClient_;
}

bool TKvWinampServer::SendCopyData(uint32_t code, uint32_t byteCount, const void* data, UINT timeoutMs) {
    if (data == nullptr) return true;
    // The record and its data are only borrowed for the call, so this has to be a send that waits
    // and cannot be a post.
    COPYDATASTRUCT cds = {code, byteCount, const_cast<void*>(data)};
    return SendToClient(WM_COPYDATA, reinterpret_cast<WPARAM>(WinampWnd), reinterpret_cast<LPARAM>(&cds), timeoutMs);
}

bool TKvWinampServer::SendString(uint32_t code, const std::string& text) {
    // The terminating zero is sent too: "abc" goes out as 4 bytes.
    return SendCopyData(code, static_cast<uint32_t>(text.size() + 1), text.c_str());
}

bool TKvWinampServer::SendPlayerStatus() {
    TWinAMPCtrl& c = *Ctrl;
    PlayerStatus s;
    s.Volume = static_cast<int32_t>(c.GetVolumePercent());
    s.Shuffle = c.GetShuffle() ? 1 : 0;
    s.Repeat = c.GetRepeat() ? 1 : 0;
    s.ListLength = c.GetPlaylistLength();
    s.ListPosition = c.GetPlaylistPos();
    s.TrackLength = c.GetTrackLength();
    s.Position = c.GetPositionSeconds();
    // Playing is tested first, and whatever is neither playing nor paused counts as stopped.
    s.PlayState = c.IsPlaying() ? PLAY_PLAYING : c.IsPaused() ? PLAY_PAUSED : PLAY_STOPPED;
    const auto info = [&](WPARAM which) {
        return WinampWnd
                   ? static_cast<int32_t>(SendMessageA(WinampWnd, winamp::WM_REQUEST, which, winamp::REQ_STREAM_INFO))
                   : 0;
    };
    s.SampleRate = info(0);
    s.BitRate = info(1);
    s.Channels = info(2);
    return SendCopyData(ISD_STATUS, PLAYER_STATUS_SIZE, &s);
}

void TKvWinampServer::SendTitle() {
    const std::string t = FilterStreamTitle(Ctrl->GetTitle());
    if (!t.empty()) SendString(ISD_TITLE, t);
}

// Connection and data requests answer 1 even if nothing could be sent; visualisation requests and
// unknown codes answer 0.
LRESULT TKvWinampServer::OnServerMessage(TWinAMPCtrl*, HWND, WPARAM wParam, LPARAM lParam) {
    HandlerScope scope(this);
    if (shutDown_) return 0;
    switch (static_cast<int32_t>(wParam)) {
    // Handled like a connect, so the window in lParam becomes the client, and a null one just
    // drops the current client.
    case ISC_DROP:
    case ISC_CONNECT:
        ConnectClient(AsWindow(lParam));
        return 1;
    case ISC_DISCONNECT:
        DisconnectClient(AsWindow(lParam));
        return 1;
    case ISC_REQUEST:
        break;
    default:
        return 0;
    }
    // Requests count from any window; replies go to the client.
    switch (static_cast<uint32_t>(lParam)) {
    case ISD_STATUS:
        // The title follows the status only if that send succeeded, which avoids further work for
        // a client that hangs or a server that has quit.
        if (SendPlayerStatus()) SendTitle();
        return 1;
    case ISD_TITLE:
    case ISD_TITLE_UPDATE:
        SendTitle();
        return 1;
    case ISD_ARTIST:
        SendString(ISD_ARTIST, Ctrl->GetArtist());
        return 1;
    case ISD_ALBUM:
        SendString(ISD_ALBUM, Ctrl->GetAlbum());
        return 1;
    case ISD_FILEURL:
        SendString(ISD_FILEURL, Ctrl->GetCurrentFile());
        return 1;
    case ISD_VIS_IDLE:
        SetVisMode(VIS_IDLE);
        return 0;
    case ISD_SPECTRUM:
        SetVisMode(VIS_SPECTRUM);
        return 0;
    case ISD_BEAT:
        SetVisMode(VIS_BEAT);
        return 0;
    case ISD_VIS_OFF:
        SetVisMode(VIS_OFF);
        return 0;
    case ISD_ANALYSER:
        SetVisMode(VIS_ANALYSER);
        return 0;
    default:
        return 0;
    }
}

void TKvWinampServer::OnButtonEvent(TWinAMPCtrl* sender, HWND, int8_t code) {
    HandlerScope scope(this);
    if (shutDown_ || ClientWnd == nullptr) return;
    switch (code) {
    case ISE_REPEAT:
        PostToClient(WM_INFOSERVER_EVENT, ISE_REPEAT, sender->GetRepeat() ? 1 : 0);
        break;
    case ISE_SHUFFLE:
        PostToClient(WM_INFOSERVER_EVENT, ISE_SHUFFLE, sender->GetShuffle() ? 1 : 0);
        break;
    case CTRL_BUTTON_40395:
        // Reported as repeat value 2, next to the 0 and 1 of the plain repeat button, and only
        // while repeat is on.
        if (sender->GetRepeat()) PostToClient(WM_INFOSERVER_EVENT, ISE_REPEAT, 2);
        break;
    case 0:
        break;
    default:
        PostToClient(WM_INFOSERVER_EVENT, static_cast<WPARAM>(static_cast<int32_t>(code)), 0);
        break;
    }
}

// State codes and timer ids arrive through the same parameter, so their values must stay distinct.
void TKvWinampServer::OnStateEvent(TWinAMPCtrl*, HWND, int8_t code) {
    HandlerScope scope(this);
    if (shutDown_) return;
    switch (code) {
    case ISV_VOLUME:
        PostValueToClient(ISV_VOLUME, static_cast<int32_t>(Ctrl->GetVolumePercent()));
        break;
    case ISV_PLAY_STARTED:
    case ISV_STATUS_CHANGED:
    case ISV_INFO_CHANGED:
    case ISV_BUTTON_USED:
    case ISV_PLAYLIST_CHANGED:
        PostValueToClient(code, 0);
        break;
    case ISV_TITLE_CHANGED:
        PushTitle();
        break;
    case IDT_VIS:
        VisTick();
        break;
    case static_cast<int8_t>(IDT_POLL):
        PollTick();
        break;
    default:
        break;
    }
}

void TKvWinampServer::PushTitle() {
    std::string t = FilterStreamTitle(Ctrl->GetTitle());
    // Winamp may announce the same title repeatedly; only a changed one is passed on.
    if (t.empty() || t == LastTitle) return;
    // Stored before the sends, so a notice for the same title that comes in during one of them
    // stops at the check above.
    LastTitle = std::move(t);
    // Each send depends on the one before, so a failure skips the rest.
    if (SendString(ISD_TITLE_UPDATE, LastTitle) && SendString(ISD_ALBUM, Ctrl->GetAlbum()))
        SendString(ISD_ARTIST, Ctrl->GetArtist());
}

void TKvWinampServer::PollTick() {
    if (ClientWnd == nullptr) return;
    // Catches a client that vanished without disconnecting. DisconnectClient then sends nothing,
    // but still stops the timer and clears ClientWnd.
    if (!IsWindow(ClientWnd)) {
        DisconnectClient(ClientWnd);
        return;
    }
    if (Ctrl->IsPlaying()) {
        const int32_t pos = Ctrl->GetPositionSeconds();
        // Posts only when the second changes, not on each poll.
        if (pos != LastPosition) {
            PostValueToClient(ISV_POSITION, pos);
            LastPosition = pos;
        }
    } else if (LastPosition > 0) {
        // Runs once after playback ends: from position 42 it posts 42 when paused or 0 when
        // stopped. Resetting LastPosition then keeps later polls quiet until playback resumes.
        PostValueToClient(ISV_POSITION, Ctrl->IsPaused() ? LastPosition : 0);
        LastPosition = 0;
    }
}

}  // namespace kv
