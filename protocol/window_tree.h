// The window-tree broadcast: posts a message to every window found by
// enumerating the desktop's descendants and, for each window found, its
// descendants again, three enumerations deep. A top-level window gets the
// message once, a child twice, a grandchild four times.
#pragma once
#include <windows.h>

namespace kv {

void BroadcastServerMessage(UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace kv
