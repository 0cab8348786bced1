/*
 * Keeps the item values in step with a Winamp info server by window messages. The constructor
 * broadcasts a connect; a hello or an accept supplies the server's window, and the accept sets off
 * the requests. Answers come back as WM_COPYDATA records or as event and value notices, which
 * HandleMessage turns into g_values. ServerWnd is the connection state: while it is null, records
 * and notices change nothing. Status records pass through ApplyStatus as picture ids and become
 * bitmaps here, while beat levels are drawn into a new bitmap each time.
 */
#include "provider-winamp/winamp_provider.h"

#include <cstring>
#include <string>

#include "common/handle.h"
#include "common/module.h"
#include "protocol/infoserver.h"
#include "provider-winamp/beat.h"
#include "provider-winamp/provider_values.h"
#include "provider-winamp/resource.h"

namespace kvw {
namespace {

// The system gives the same number to everyone who registers the same string, which is how client
// and server agree on it. While it is 0, HandleMessage takes no message for the server's.
UINT g_wmInfoServer = 0;  // RegisterWindowMessageA("kvWinampServer")

// Cuts at 255 bytes so that the NUL always fits: a text of 300 bytes keeps its first 255.
void SetText(char (&to)[TEXT_VALUE_SIZE], const std::string& text) {
    const std::size_t n = text.size() < sizeof to - 1 ? text.size() : sizeof to - 1;
    std::memcpy(to, text.data(), n);
    to[n] = '\0';
}

}  // namespace

TWinampProvider::TWinampProvider() {
    g_wmInfoServer = RegisterWindowMessageA(kv::WINAMP_SERVER_MESSAGE);
    kv::WindowParams params = {PROVIDER_WINDOW_CLASS, nullptr, 0};
    if (!window_.Create(kv::ModuleInstance(), params, kv::WindowHandler::Bind<&TWinampProvider::OnMessage>(this)))
        return;  // an ISC_CONNECT with 0 would drop every server's client
    Wnd = window_.get();
    // Wnd must be set by now, as it is the address the server answers to. The post does not wait,
    // so the object starts out unconnected and the answer arrives later through HandleMessage.
    if (g_wmInfoServer != 0)
        PostMessageA(HWND_BROADCAST, g_wmInfoServer, kv::ISC_CONNECT, reinterpret_cast<LPARAM>(Wnd));
}

TWinampProvider::~TWinampProvider() {
    if (ServerWnd != nullptr && g_wmInfoServer != 0) {
        // Bounded, but not blocking: the server's ISC_DROP, sent back while
        // this waits, is handled here.
        DWORD_PTR result = 0;
        SendMessageTimeoutA(ServerWnd, g_wmInfoServer, kv::ISC_DISCONNECT, reinterpret_cast<LPARAM>(Wnd),
                            SMTO_ABORTIFHUNG, DISCONNECT_TIMEOUT, &result);
    }
    // Comes last because the window must still exist to take what the server sends during the wait
    // above.
    window_.Destroy();
}

void TWinampProvider::OnMessage(kv::WindowMessage& m) { m.Result = HandleMessage(m.Msg, m.WParam, m.LParam); }

// Returns at once; the answer comes later as a message of its own. Callers check ServerWnd first,
// since PostMessageA with a null window posts to the calling thread's own queue.
void TWinampProvider::Request(uint32_t code) {
    PostMessageA(ServerWnd, g_wmInfoServer, kv::ISC_REQUEST, static_cast<LPARAM>(code));
}

// The status turns to connected before any answer is in. These six requests and the connect are
// the seven log entries ServedProviderTest::Attach waits for, so a change to the list changes that
// count.
void TWinampProvider::RequestAll() {
    if (ServerWnd == nullptr) return;
    g_winampStatus = WINAMP_CONNECTED;
    for (uint32_t code :
         {kv::ISD_STATUS, kv::ISD_TITLE, kv::ISD_TITLE_UPDATE, kv::ISD_ALBUM, kv::ISD_ARTIST, kv::ISD_BEAT})
        Request(code);
}

// Leaves ServerWnd alone, so the caller's order decides whether the old server is told to stop the
// visualization data: ISC_DROP clears the window afterwards and the request goes out, a hello with
// 0 clears it before and none does.
void TWinampProvider::ServerLost() {
    if (ServerWnd != nullptr) Request(kv::ISD_VIS_OFF);
    g_winampStatus = WINAMP_NOT_RUNNING;
    ResetDisplay();
}

void TWinampProvider::ResetDisplay() {
    ResetWinampValues();
    SetBeatBitmap(Picture(IDB_BEAT_BASE));
}

void TWinampProvider::Refresh() {
    if (IsConnected()) RequestAll();
}

void TWinampProvider::SetBeatBitmap(HBITMAP b) { SetBeatPicture(b); }

LRESULT TWinampProvider::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // The number is known only at run time and cannot be a case label, so it is tested ahead of
    // the switch below.
    if (g_wmInfoServer != 0 && message == g_wmInfoServer) {
        switch (static_cast<int32_t>(wParam)) {
        case kv::ISC_HELLO: {
            const HWND server = reinterpret_cast<HWND>(lParam);
            if (server == nullptr) {
                ServerWnd = nullptr;
                ServerLost();
            } else if (IsWindow(server)) {  // a hello naming no window is not acted on
                ServerWnd = server;
                // One pause for a burst: the hellos that came meanwhile are
                // taken, and only the last one announced is connected to.
                Sleep(kv::HELLO_CONNECT_DELAY);
                ServerWnd = TakeQueuedHellos(ServerWnd);
                // The data requests wait for ISC_ACCEPT, but ServerWnd is already set, so
                // IsConnected is true from here on.
                PostMessageA(ServerWnd, g_wmInfoServer, kv::ISC_CONNECT, reinterpret_cast<LPARAM>(Wnd));
            }
            break;
        }
        case kv::ISC_DROP:
            ServerLost();
            ServerWnd = nullptr;
            break;
        case kv::ISC_ACCEPT: {
            const HWND server = reinterpret_cast<HWND>(lParam);
            if (server == nullptr) {
                ServerWnd = nullptr;
            } else if (IsWindow(server)) {  // an accept naming no window is not taken
                ServerWnd = server;
                RequestAll();
            }
            break;
        }
        default:
            break;
        }
        return 1;
    }
    // Data counts only from the known server's process: nobody else drives the display.
    switch (message) {
    case WM_CLOSE:
        return 0;  // only the owner destroys the window
    case WM_COPYDATA:
        // The record's memory is valid only while this message is handled, so OnCopyData copies
        // out what it keeps before returning. The answer is 1 for a refused record too.
        if (FromKnownServer(reinterpret_cast<HWND>(wParam)))
            OnCopyData(reinterpret_cast<const COPYDATASTRUCT*>(lParam));
        return 1;
    case kv::WM_INFOSERVER_EVENT:
        if (IsConnected()) {
            switch (static_cast<int32_t>(wParam)) {
            case kv::ISE_PLAY:
                g_values.State = Picture(IDB_PLAY);
                break;
            case kv::ISE_PAUSE:
                g_values.State = Picture(IDB_PAUSE);
                break;
            case kv::ISE_STOP:
                g_values.State = Picture(IDB_STOP);
                break;
            case kv::ISE_REPEAT:
                g_values.Repeat = Picture(RepeatPicture(static_cast<int32_t>(lParam)));
                break;
            case kv::ISE_SHUFFLE:
                g_values.Shuffle = Picture(ShufflePictureFromEvent(static_cast<int32_t>(lParam)));
                break;
            default:
                break;
            }
        }
        return reinterpret_cast<LRESULT>(Wnd);
    case kv::WM_INFOSERVER_VALUE:
        if (IsConnected()) {
            switch (static_cast<int32_t>(wParam)) {
            case kv::ISV_STATUS_CHANGED:
            case kv::ISV_INFO_CHANGED:
            case kv::ISV_BUTTON_USED:
                // The notice's own value is not used; a fresh status record is asked for and
                // brings all the fields at once.
                Request(kv::ISD_STATUS);
                break;
            case kv::ISV_POSITION:
                g_values.TimeSeconds = static_cast<int32_t>(lParam);
                // Uses the length from the last status record: position 90 of 180 seconds gives
                // 9000 / 180 = 50.
                g_values.TimePercent = TimePercent(g_values.TimeSeconds, g_values.LengthSeconds);
                break;
            // The code that RequestAll asks with comes back here as a value notice, with the level
            // in lParam.
            case static_cast<int32_t>(kv::ISD_BEAT):
                UpdateBeat(static_cast<int32_t>(lParam));
                break;
            default:
                break;
            }
        }
        return 0;
    default:
        return DefWindowProcA(Wnd, message, wParam, lParam);
    }
}

// Looks at the head of the queue before removing anything, so the first message that is not a
// hello with a live window stays for the normal loop, in its order. With hello A, hello B and a
// drop queued, B is returned and the drop remains. With no hello waiting, the window passed in
// comes back.
HWND TWinampProvider::TakeQueuedHellos(HWND server) {
    // Posted messages only: nothing sent to this thread runs in here.
    const UINT peek = PM_QS_POSTMESSAGE;
    MSG msg;
    while (PeekMessageA(&msg, Wnd, g_wmInfoServer, g_wmInfoServer, PM_NOREMOVE | peek) &&
           static_cast<int32_t>(msg.wParam) == kv::ISC_HELLO && IsWindow(reinterpret_cast<HWND>(msg.lParam))) {
        PeekMessageA(&msg, Wnd, g_wmInfoServer, g_wmInfoServer, PM_REMOVE | peek);
        server = reinterpret_cast<HWND>(msg.lParam);
    }
    return server;
}

bool TWinampProvider::FromKnownServer(HWND sender) const {
    // A window message carries no sender; both servers name a window of their
    // own process as wParam.
    if (ServerWnd == nullptr || sender == nullptr) return false;
    DWORD serverProcess = 0, senderProcess = 0;
    // A window that is gone yields 0. Without this test two failed lookups would leave both
    // process ids at 0 and compare as equal.
    if (GetWindowThreadProcessId(ServerWnd, &serverProcess) == 0 ||
        GetWindowThreadProcessId(sender, &senderProcess) == 0)
        return false;
    return serverProcess == senderProcess;
}

void TWinampProvider::OnCopyData(const COPYDATASTRUCT* cds) {
    if (cds == nullptr) return;
    const std::size_t max = TEXT_VALUE_SIZE - 1;
    switch (cds->dwData) {
    case kv::ISD_STATUS:
        OnStatus(cds->lpData, cds->cbData);
        break;
    case kv::ISD_TITLE:
        SetText(g_values.Title, kv::DecodeText(cds->lpData, cds->cbData, max));
        break;
    case kv::ISD_ARTIST:
        SetText(g_values.Artist, kv::DecodeText(cds->lpData, cds->cbData, max));
        break;
    case kv::ISD_ALBUM:
        SetText(g_values.Album, kv::DecodeText(cds->lpData, cds->cbData, max));
        break;
    case kv::ISD_TITLE_UPDATE: {
        const std::string title = kv::DecodeText(cds->lpData, cds->cbData, max);
        // An empty update keeps the title already shown, whereas an empty ISD_TITLE record clears
        // it.
        if (!title.empty()) SetText(g_values.Title, title);
        break;
    }
    default:
        break;
    }
}

void TWinampProvider::OnStatus(const void* data, DWORD size) {
    kv::PlayerStatus s;
    if (!kv::DecodePlayerStatus(data, size, &s)) return;  // below 44 bytes: ignored
    StatusValues v = {};
    // The rates go in first because ApplyStatus leaves them as they are when the record holds 0;
    // from the zeroed struct they would be lost. Working on a local copy also means that a record
    // that fails to decode changes nothing.
    v.KHz = g_values.KHz;
    v.KBit = g_values.KBit;
    ApplyStatus(s, &v);
    g_values.LengthSeconds = v.LengthSeconds;
    g_values.TimeSeconds = v.TimeSeconds;
    g_values.KHz = v.KHz;
    g_values.KBit = v.KBit;
    std::memcpy(g_values.LengthText, v.LengthText, sizeof g_values.LengthText);
    g_values.Channels = Picture(v.Channels);
    g_values.Repeat = Picture(v.Repeat);
    g_values.Shuffle = Picture(v.Shuffle);
    g_values.TimePercent = v.TimePercent;
    g_values.State = Picture(v.State);
}

void TWinampProvider::UpdateBeat(int32_t level) {
    const HBITMAP base = Picture(IDB_BEAT_BASE);
    BITMAP bm = {};
    const bool haveBase = base != nullptr && GetObjectA(base, sizeof bm, &bm) == sizeof bm;
    const int32_t halfWidth = haveBase ? bm.bmWidth / 2 : 80;
    // The peak and the maximum go in by address so that they carry over from one notice to the
    // next. This runs even without a base picture, with 80 as half width, so the percentage stays
    // current.
    const BeatStep step = StepBeat(level, &BeatPeak, &g_beatLevelMax, halfWidth);
    g_values.BeatPercent = step.Percent;
    if (!haveBase) return;  // nothing to draw on before the pictures are loaded
    SetBeatBitmap(DrawBeat(base, bm, step.Lit));
}

// A copy of the base with both runs of bars lit or dark for the lit count.
HBITMAP TWinampProvider::DrawBeat(HBITMAP base, const BITMAP& bm, int32_t lit) {
    // With the bits pointer null the new bitmap starts with undefined pixels of the same size and
    // depth; the BitBlt below fills them all.
    BITMAP format = bm;
    format.bmBits = nullptr;
    // A plain handle, because the bitmap is the return value and passes to the caller. The
    // wrappers below go in reverse order, so it is out of the DC before the DC is deleted.
    const HBITMAP picture = CreateBitmapIndirect(&format);
    if (picture == nullptr) return nullptr;
    const int w = bm.bmWidth, h = bm.bmHeight;
    const kv::UniqueDC dst(CreateCompatibleDC(nullptr));
    const kv::SelectedObject target(dst.get(), picture);
    {
        // The block ends the use of base early: a bitmap can be selected into only one DC at a
        // time, and this one is the shared loaded picture.
        const kv::UniqueDC src(CreateCompatibleDC(nullptr));
        const kv::SelectedObject source(src.get(), base);
        BitBlt(dst.get(), 0, 0, w, h, src.get(), 0, 0, SRCCOPY);
    }
    const kv::UniqueGdi<HBRUSH> blackBrush(CreateSolidBrush(RGB(0, 0, 0)));
    const kv::UniqueGdi<HBRUSH> whiteBrush(CreateSolidBrush(RGB(255, 255, 255)));
    const kv::UniqueGdi<HPEN> whitePen(CreatePen(PS_SOLID, 0, RGB(255, 255, 255)));
    const kv::UniqueGdi<HPEN> blackPen(CreatePen(PS_SOLID, 0, RGB(0, 0, 0)));
    // The DC's own brush and pen come back before the objects above go.
    const kv::SelectedObject brush(dst.get(), blackBrush.get());
    const kv::SelectedObject pen(dst.get(), blackPen.get());
    // Rectangle leaves out the right and bottom edges, so bar k is k + 1 columns wide and 2k + 3
    // rows high. At h = 32, bar 0 covers rows 15 to 17 and bar 1 rows 14 to 18.
    auto bar = [&](int k, int left, int right) {
        const bool on = BarLit(lit, k);
        // The returned old objects can be dropped here, since the two guards above restore the
        // DC's original brush and pen.
        SelectObject(dst.get(), on ? whiteBrush.get() : blackBrush.get());
        SelectObject(dst.get(), on ? whitePen.get() : blackPen.get());
        Rectangle(dst.get(), left, h / 2 - 1 - k, right, h / 2 + 2 + k);
    };
    // The step of k + 2 leaves one column free between bars: at w = 160, bar 0 is column 80, bar 1
    // columns 82 and 83, bar 2 columns 85 to 87.
    int left = w / 2;  // right run, outwards from the centre column
    for (int k = 0; k < BEAT_BARS; ++k) {
        bar(k, left, left + k + 1);
        left += k + 2;
    }
    // Here the start is the excluded edge, so at w = 160 bar 0 is column 79 and bar 1 columns 76
    // and 77. The runs meet without overlapping.
    int right = w / 2;  // left run, its mirror image
    for (int k = 0; k < BEAT_BARS; ++k) {
        bar(k, right - k - 1, right);
        right -= k + 2;
    }
    return picture;
}

}  // namespace kvw
