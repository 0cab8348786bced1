// The visualisation modes and the IDT_VIS tick of TKvWinampServer.
#include <cstring>

#include "protocol/infoserver.h"
#include "winamp-infoserver/control_codes.h"
#include "winamp-infoserver/kv_server.h"
#include "winamp-infoserver/vis_levels.h"
#include "winamp-infoserver/winamp_api.h"

namespace kv {
namespace {

// Library-wide: Winamp's analyser functions, the levels last sent (shared by
// the modes, never cleared) and the last beat level.
winamp::AnalyserGetFn AnalyserGet = nullptr;
winamp::AnalyserSetRequestFn AnalyserSetRequest = nullptr;
// Spectrum mode uses only the first SPECTRUM_BANDS bytes. After a switch from analyser mode while
// not playing, it lowers what that mode left there.
int8_t VisBuffer[ANALYSER_BLOCK_SIZE];
uint32_t PeakLevel = 0;

// The selection must come before the read. Callers check both function pointers first, and check
// the result for null afterwards.
const int8_t* ReadAnalyser(int32_t which) {
    AnalyserSetRequest(which);
    return reinterpret_cast<const int8_t*>(AnalyserGet());
}

}  // namespace

// Without a window both pointers become null, and SetVisMode then accepts only VIS_OFF.
void LoadAnalyserFunctions(HWND winampWnd) {
    const auto ask = [&](WPARAM which) {
        return winampWnd ? SendMessageA(winampWnd, winamp::WM_REQUEST, which, winamp::REQ_ANALYSER_FUNC) : 0;
    };
    AnalyserGet = reinterpret_cast<winamp::AnalyserGetFn>(ask(0));
    AnalyserSetRequest = reinterpret_cast<winamp::AnalyserSetRequestFn>(ask(1));
}

void TKvWinampServer::SetVisMode(uint32_t mode) {
    if (mode == VisMode) return;
    if (mode == VIS_OFF) {
        if (VisTimer != 0) KillTimer(ServerWnd(), IDT_VIS);
        VisTimer = 0;
        VisMode = VIS_OFF;
        return;
    }
    if (AnalyserGet == nullptr || AnalyserSetRequest == nullptr) return;
    VisMode = mode;
    // A change between running modes keeps the timer and its rhythm. Idle keeps it too; its ticks
    // just do nothing.
    if (VisTimer == 0) VisTimer = SetTimer(ServerWnd(), IDT_VIS, VIS_INTERVAL, nullptr);
}

void TKvWinampServer::SendVisRecord(uint32_t code, uint32_t byteCount, const void* data) {
    // A copy, so that the checks after the send still concern the window it went to, even if
    // ClientWnd changes meanwhile.
    const HWND client = ClientWnd;
    // The pause holds for one window only, so another client is served at once. The unsigned
    // difference stays right when GetTickCount wraps to 0.
    if (client == nullptr || (client == visPausedClient_ && GetTickCount() - visPausedAt_ < VIS_PAUSE)) return;
    if (!SendCopyData(code, byteCount, data, VIS_SEND_TIMEOUT) && client == skipClient_) {
        visPausedClient_ = client;
        visPausedAt_ = GetTickCount();
    }
}

void TKvWinampServer::VisTick() {
    if (AnalyserGet == nullptr || AnalyserSetRequest == nullptr) return;
    switch (VisMode) {
    case VIS_SPECTRUM:
        if (Ctrl->IsPlaying()) {
            const int8_t* p = ReadAnalyser(0);
            // Null data skips this tick alone: the buffer and the timer stay as they are, and the
            // next tick asks again.
            if (p == nullptr) return;
            SpectrumFromAnalyser(p, VisBuffer);
        } else {
            DecaySpectrum(VisBuffer);
        }
        SendVisRecord(ISD_SPECTRUM, SPECTRUM_BANDS, VisBuffer);
        break;
    case VIS_BEAT:
        if (Ctrl->IsPlaying()) {
            const int8_t* p = ReadAnalyser(1);
            if (p == nullptr) return;
            PeakLevel = BeatLevel(p);
            PostValueToClient(ISD_BEAT, static_cast<int32_t>(PeakLevel));
        } else if (PeakLevel > 0) {
            // The step to 0 is still posted, so a level of 2 gives 1, then 0, then silence.
            --PeakLevel;
            PostValueToClient(ISD_BEAT, static_cast<int32_t>(PeakLevel));
        }
        break;
    case VIS_ANALYSER:
        if (Ctrl->IsPlaying()) {
            const int8_t* p = ReadAnalyser(1);
            if (p == nullptr) return;
            std::memcpy(VisBuffer, p, ANALYSER_BLOCK_SIZE);
            SendVisRecord(ISD_ANALYSER, ANALYSER_BLOCK_SIZE, VisBuffer);
        }
        break;
    default:  // VIS_OFF, VIS_IDLE
        break;
    }
}

}  // namespace kv
