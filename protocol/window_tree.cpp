/*
 * Posts a message down the window tree by recursion: one Carrier on the broadcaster's stack goes
 * along as the LPARAM, its depth telling how many nested enumerations are still allowed.
 */
#include "protocol/window_tree.h"

#include "common/guard.h"
#include "protocol/infoserver.h"

namespace kv {
namespace {

struct Carrier {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    LONG depth;
};

BOOL CALLBACK PostToWindowTree(HWND window, LPARAM param) {
    Guarded([&] {
        Carrier* c = reinterpret_cast<Carrier*>(param);
        PostMessageA(window, c->message, c->wParam, c->lParam);
        if (c->depth > 0) {
            // Lowered for the nested enumeration and put back after it, so the next sibling starts
            // from the same depth.
            --c->depth;
            EnumChildWindows(window, PostToWindowTree, param);
            ++c->depth;
        }
    });
    return TRUE;
}

}  // namespace

void BroadcastServerMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == 0) return;  // a failed registration is never posted as WM_NULL
    Carrier c = {message, wParam, lParam, BROADCAST_DEPTH};
    EnumChildWindows(GetDesktopWindow(), PostToWindowTree, reinterpret_cast<LPARAM>(&c));
}

}  // namespace kv
