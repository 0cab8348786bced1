// Button and state codes that the control derives from the messages reaching
// Winamp's main window. No windows.h: natively testable.
#pragma once
#include <cstdint>

namespace kv {

// Button codes (the lParam of WM_CTRL_BUTTON). 1..7 equal ISE_PREVIOUS..ISE_SHUFFLE.
constexpr int8_t CTRL_BUTTON_40395 = 8;

// State codes (the lParam of WM_CTRL_STATE). 1..4, 6, 7 equal the ISV_ codes.
constexpr int8_t ISV_TITLE_CHANGED = 5;

// Timer ids that share the state handler with the state codes.
constexpr int8_t IDT_VIS = 9;
constexpr uint32_t VIS_INTERVAL = 25;

constexpr uint32_t WM_CTRL_BUTTON = 0x0400 + 100;
constexpr uint32_t WM_CTRL_STATE = 0x0400 + 101;

// The button code of a WM_COMMAND wParam (the whole 32-bit value), or 0.
int8_t ButtonForCommand(uint32_t wParam);

// The state code of a WM_COMMAND that is not a button (volume up/down), or 0.
int8_t StateForCommand(uint32_t wParam);

// The state code of a WM_USER request or notification, or 0.
int8_t StateForRequest(int32_t wParam, int32_t lParam);

}  // namespace kv
