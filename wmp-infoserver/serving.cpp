// The protocol served from the server window: one checked client, the
// requests, the poll tick with its position reports, and the status record.
#include <windows.h>
#include <oleauto.h>

#include <vector>

#include "protocol/infoserver.h"
#include "protocol/peer_window.h"
#include "wmp-infoserver/player_values.h"
#include "wmp-infoserver/wmpdeck.h"

namespace wmpdeck {
namespace {

HWND AsWindow(LPARAM value) { return reinterpret_cast<HWND>(value); }

// A string the player handed out, freed when it goes.
class PlayerString {
public:
    PlayerString() = default;
    // SysFreeString ignores null, so an unfilled string needs no check.
    ~PlayerString() { SysFreeString(s_); }
    PlayerString(const PlayerString&) = delete;
    PlayerString& operator=(const PlayerString&) = delete;
    // Frees the held string before lending out the slot, so one object can be filled repeatedly
    // without a leak.
    BSTR* put() {
        SysFreeString(s_);
        s_ = nullptr;
        return &s_;
    }
    BSTR get() const { return s_; }

private:
    BSTR s_ = nullptr;
};

// Compared with false because VARIANT_TRUE is -1, not 1.
bool IsTrue(VARIANT_BOOL value) { return value != VARIANT_FALSE; }

// getMode as a flag; a failing call counts as false.
bool Mode(IWMPSettings* settings, const wchar_t* name) {
    BSTR mode = SysAllocString(name);
    if (mode == nullptr) return false;
    VARIANT_BOOL on = VARIANT_FALSE;
    const HRESULT hr = settings->getMode(mode, &on);
    SysFreeString(mode);
    return SUCCEEDED(hr) && IsTrue(on);
}

// getItemInfo of a media item; null when the player gives nothing.
void ItemInfo(IWMPMedia* media, const wchar_t* name, PlayerString& out) {
    BSTR attribute = SysAllocString(name);
    // If the name cannot be allocated, out keeps what it held.
    if (attribute == nullptr) return;
    media->getItemInfo(attribute, out.put());
    SysFreeString(attribute);
}

}  // namespace

// Converts in two passes: the first call only measures, the second fills a string of that size.
// The unit count is passed explicitly, so the converter adds no terminator to the result. A null
// or empty text, or a failed call, gives an empty string.
std::string AnsiText(BSTR text) {
    const int units = ConvertibleLength(text != nullptr ? SysStringLen(text) : 0);
    if (units == 0) return std::string();
    const int size = WideCharToMultiByte(CP_THREAD_ACP, 0, text, units, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return std::string();
    std::string out(static_cast<size_t>(size), '\0');
    const int written = WideCharToMultiByte(CP_THREAD_ACP, 0, text, units, &out[0], size, nullptr, nullptr);
    out.resize(written > 0 ? static_cast<size_t>(written) : 0);
    return out;
}

LRESULT CWmpdeck::OnServerMessage(WPARAM wParam, LPARAM lParam) {
    switch (static_cast<int32_t>(wParam)) {
    case kv::ISC_DROP:
    case kv::ISC_CONNECT:
        // A drop carrying a window is handled as a connect; with a null window either code just
        // lets the present client go.
        ConnectClient(AsWindow(lParam));
        break;
    case kv::ISC_DISCONNECT:
        DisconnectClient(AsWindow(lParam));
        break;
    case kv::ISC_REQUEST:
        switch (static_cast<uint32_t>(lParam)) {
        case kv::ISD_STATUS:
            SendMediaInfo();
            SendPlayerStatus();
            break;
        case kv::ISD_TITLE:
        case kv::ISD_TITLE_UPDATE:
        case kv::ISD_ARTIST:
        case kv::ISD_ALBUM:
        case kv::ISD_FILEURL:
            // A request for any single text is answered with the whole set, followed by the
            // status.
            SendMediaInfo();
            break;
        default:
            break;
        }
        break;
    default:
        break;
    }
    return 1;
}

void CWmpdeck::StopPollTimer() {
    if (PollTimer != 0) KillTimer(ServerWnd(), kv::IDT_POLL);
    PollTimer = 0;
}

// A refused window changes nothing, so the present client stays. Otherwise the old client is told
// first and then replaced. A client that connects again while connected receives a drop followed
// by an accept, in that order, because both are posted.
void CWmpdeck::ConnectClient(HWND window) {
    if (window != nullptr && !kv::AcceptableClient(window)) return;
    StopPollTimer();
    if (ClientWnd != nullptr) PostMessageA(ClientWnd, InfoServerMessage(), kv::ISC_DROP, 0);
    ClientWnd = window;
    if (window != nullptr) {
        PostMessageA(window, InfoServerMessage(), kv::ISC_ACCEPT, reinterpret_cast<LPARAM>(ServerWnd()));
        PollTimer = SetTimer(ServerWnd(), kv::IDT_POLL, kv::POLL_INTERVAL, nullptr);
    }
}

void CWmpdeck::DisconnectClient(HWND window) {
    // Only the present client can disconnect itself; a late request from a replaced one is
    // ignored.
    if (ClientWnd == nullptr || window != ClientWnd) return;
    // Forgotten before the drop goes out: a client that connects while it
    // handles the drop stays connected.
    const HWND leaving = ClientWnd;
    StopPollTimer();
    ClientWnd = nullptr;
    // The handle is passed along because ClientWnd is already null here.
    if (IsWindow(leaving)) SendToClient(leaving, InfoServerMessage(), kv::ISC_DROP, 0);
}

// Sends that share one burstStart_ share one timeout, so several texts to a slow client cannot
// each wait the full time. The unsigned subtraction survives the tick counter's wrap: a start of
// 0xFFFFFFF0 and a present tick of 0x10 give 32 ms spent.
DWORD CWmpdeck::SendBudget() const {
    const DWORD spent = GetTickCount() - burstStart_;
    return spent >= CLIENT_SEND_TIMEOUT ? 0 : CLIENT_SEND_TIMEOUT - spent;
}

void CWmpdeck::SendToClient(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const DWORD budget = SendBudget();
    // Once the budget is used up, the remaining messages of the burst are dropped without a report
    // to the caller.
    if (budget == 0) return;
    DWORD_PTR ignored;
    SendMessageTimeoutA(window, message, wParam, lParam, SMTO_ABORTIFHUNG, budget, &ignored);
}

void CWmpdeck::PostToClient(UINT message, WPARAM wParam, LPARAM lParam) {
    if (ClientWnd != nullptr) PostMessageA(ClientWnd, message, wParam, lParam);
}

void CWmpdeck::PostPosition(int32_t seconds) {
    PostToClient(kv::WM_INFOSERVER_VALUE, kv::ISV_POSITION, static_cast<LPARAM>(seconds));
}

void CWmpdeck::SendCopyData(uint32_t code, uint32_t byteCount, const void* data) {
    if (ClientWnd == nullptr || data == nullptr) return;
    COPYDATASTRUCT cds = {code, byteCount, const_cast<void*>(data)};
    // WM_COPYDATA has to be sent, not posted: cds and the data it points to are valid only during
    // this call.
    SendToClient(ClientWnd, WM_COPYDATA, reinterpret_cast<WPARAM>(ServerWnd()), reinterpret_cast<LPARAM>(&cds));
}

void CWmpdeck::SendString(uint32_t code, BSTR text) {
    if (text == nullptr) return;
    const std::string ansi = AnsiText(text);
    // The terminator is counted, so "abc" goes out as 4 bytes and an empty but present text as 1.
    // A null text sends nothing.
    SendCopyData(code, static_cast<uint32_t>(ansi.size() + 1), ansi.c_str());
}

// Sends title, source, artist and album in that order, then the status, which goes out even when
// no media is current. The local media reference lets the loop finish if the core is released
// while a send waits.
void CWmpdeck::SendMediaInfo() {
    if (!Core || ClientWnd == nullptr) return;
    kv::ComPtr<IWMPMedia> media;
    Core->get_currentMedia(media.put());
    if (media) {
        struct Row {
            uint32_t code;
            const wchar_t* attribute;  // null: the name or the source
        };
        static const Row rows[] = {{kv::ISD_TITLE, nullptr},
                                   {kv::ISD_FILEURL, nullptr},
                                   {kv::ISD_ARTIST, L"Artist"},
                                   {kv::ISD_ALBUM, L"Album"}};
        for (const Row& row : rows) {
            PlayerString text;
            if (row.code == kv::ISD_TITLE)
                media->get_name(text.put());
            else if (row.code == kv::ISD_FILEURL)
                media->get_sourceURL(text.put());
            else
                ItemInfo(media.get(), row.attribute, text);
            SendString(row.code, text.get());
        }
    }
    // Core and client are checked again in there, since either may have gone during the sends
    // above.
    SendPlayerStatus();
}

void CWmpdeck::SendPlayerStatus() {
    if (!Core || ClientWnd == nullptr) return;
    // An own reference keeps the core alive through the calls below, even if Core is reset
    // meanwhile.
    kv::ComPtr<IWMPCore> core = kv::ComPtr<IWMPCore>::Copy(Core.get());
    // Zeroed first, so a part the player does not provide is reported as 0.
    kv::PlayerStatus s = {};

    // Mapped on any success; a state that cannot be read counts as stopped.
    WMPPlayState state = wmppsUndefined;
    s.PlayState = SUCCEEDED(core->get_playState(&state)) ? StatusPlayState(state) : kv::PLAY_STOPPED;

    kv::ComPtr<IWMPSettings> settings;
    core->get_settings(settings.put());
    if (settings) {
        LONG volume = 0;
        settings->get_volume(&volume);
        VARIANT_BOOL mute = VARIANT_FALSE;
        settings->get_mute(&mute);
        // A muted player is reported as volume 0, whatever its setting.
        s.Volume = IsTrue(mute) ? 0 : volume;
        s.Shuffle = Mode(settings.get(), L"shuffle") ? 1 : 0;
        const bool autoRewind = Mode(settings.get(), L"autoRewind");
        s.Repeat = RepeatField(autoRewind, Mode(settings.get(), L"loop"));
    }

    kv::ComPtr<IWMPPlaylist> playlist;
    core->get_currentPlaylist(playlist.put());
    if (playlist) {
        LONG count = 0;
        playlist->get_count(&count);
        s.ListLength = count;
    }

    kv::ComPtr<IWMPControls> controls;
    core->get_controls(controls.put());
    if (controls) {
        double position = 0.0;
        controls->get_currentPosition(&position);
        s.Position = WholeSeconds(position);
    }

    kv::ComPtr<IWMPMedia> media;
    core->get_currentMedia(media.put());
    if (media) {
        double duration = 0.0;
        media->get_duration(&duration);
        s.TrackLength = WholeSeconds(duration);
        PlayerString bitRate;
        ItemInfo(media.get(), L"Bitrate", bitRate);
        // A missing bit rate stays null, becomes an empty text and parses as 0.
        s.BitRate = ParseBitRate(AnsiText(bitRate.get()).c_str());
    }

    s.SampleRate = SAMPLE_RATE_PLACEHOLDER;
    s.Channels = CHANNELS_PLACEHOLDER;
    SendCopyData(kv::ISD_STATUS, kv::PLAYER_STATUS_SIZE, &s);
}

// Returns 1 for a timer that is not the poll timer and 0 for its own.
LRESULT CWmpdeck::OnTimer(WPARAM timer) {
    if (timer != kv::IDT_POLL) return 1;
    if (ClientWnd == nullptr) return 0;
    if (!IsWindow(ClientWnd)) {
        // With the window gone this only stops the timer and forgets the client; no drop is sent.
        DisconnectClient(ClientWnd);
        return 0;
    }
    if (!Core) return 0;
    kv::ComPtr<IWMPCore> core = kv::ComPtr<IWMPCore>::Copy(Core.get());
    WMPPlayState state = wmppsUndefined;
    // A state that cannot be read counts as stopped.
    const int32_t playerState =
        SUCCEEDED(core->get_playState(&state)) ? static_cast<int32_t>(state) : int32_t(PS_STOPPED);
    if (playerState == PS_PLAYING) {
        kv::ComPtr<IWMPControls> controls;
        core->get_controls(controls.put());
        if (!controls) return 0;
        double position = 0.0;
        if (FAILED(controls->get_currentPosition(&position))) return 0;
        // The exact doubles are compared but whole seconds are posted, so 12.3 followed by 12.8
        // reports 12 twice.
        if (position != LastPosition) {  // a NaN differs every time
            PostPosition(WholeSeconds(position));
            LastPosition = position;
        }
    } else if (LastPosition > 0) {
        // Playing has ended, so one last report goes out: paused after 12.99 gives 12, any other
        // state gives 0. Clearing LastPosition then keeps later ticks silent until playing
        // resumes.
        PostPosition(playerState == PS_PAUSED ? WholeSeconds(LastPosition) : 0);
        LastPosition = 0.0;
    }
    return 0;
}

}  // namespace wmpdeck
