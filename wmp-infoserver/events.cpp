// The three player events that act; the others are empty in wmpdeck.h.
#include "protocol/infoserver.h"
#include "wmp-infoserver/player_values.h"
#include "wmp-infoserver/wmpdeck.h"

namespace wmpdeck {

void CWmpdeck::OpenStateChange(LONG state) {
    kv::Guarded([&] {
        if (state != OPEN_STATE_MEDIA_OPEN || closing_) return;
        // Taken before the sends, which wait on the client: if the player releases the object
        // meanwhile, it must last until this handler returns.
        Busy busy(*this);
        SendMediaInfo();
    });
}

void CWmpdeck::PlayStateChange(LONG state) {
    kv::Guarded([&] {
        const int32_t notice = PlayStateNotice(state);
        // Posted, so the player's callback does not wait for the client.
        if (notice != 0 && !closing_) PostToClient(kv::WM_INFOSERVER_EVENT, static_cast<WPARAM>(notice), 0);
    });
}

// The event's own arguments are ignored; the position is read from the controls, and nothing goes
// out if that fails.
void CWmpdeck::PositionChange(double, double) {
    kv::Guarded([&] {
        if (!Core || ClientWnd == nullptr || closing_) return;
        kv::ComPtr<IWMPControls> controls;
        Core->get_controls(controls.put());
        if (!controls) return;
        double position = 0.0;
        if (FAILED(controls->get_currentPosition(&position))) return;
        PostPosition(WholeSeconds(position));
    });
}

}  // namespace wmpdeck
