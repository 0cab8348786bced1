// The check of a window that a protocol message names as the client.
#pragma once
#include <windows.h>

namespace kv {

// A window that can be the client: a live window of another process. A
// window of the server's own process would let anyone aim the server's
// records and notices at the player itself.
bool AcceptableClient(HWND window);

}  // namespace kv
