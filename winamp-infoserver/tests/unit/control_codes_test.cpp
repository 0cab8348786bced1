/*
 * Table tests for the lookups that turn Winamp's command and request numbers into small button and
 * state codes, where 0 is the answer for a number that has none.
 */
#include "winamp-infoserver/control_codes.h"

#include <gtest/gtest.h>

namespace {

TEST(ControlCodes, CommandsGiveButtonOrVolumeState) {
    struct Case {
        uint32_t command;
        int8_t button, state;
    } cases[] = {
        {40044, 1, 0},
        {40045, 2, 0},
        {40046, 3, 0},
        {40047, 4, 0},
        {40048, 5, 0},
        {40022, 6, 0},
        {40023, 7, 0},
        {40395, 8, 0},
        {40058, 0, 1},
        {40059, 0, 1},
        {40045 | 0x10000u, 0, 0},  // a non-zero high word is another command
        {40049, 0, 0},
        {0, 0, 0},
        {40057, 0, 0},
    };
    // Both lookups run on each row, so a command that gives a button is also shown to give no
    // state, and the reverse.
    for (const Case& c : cases) {
        EXPECT_EQ(c.button, kv::ButtonForCommand(c.command)) << c.command;
        EXPECT_EQ(c.state, kv::StateForCommand(c.command)) << c.command;
    }
}

// The state hangs on both numbers: 603 gives 5, 3 or 4 for wParam 0, 2 or 4, and 0 for the other
// values tried.
TEST(ControlCodes, RequestsAndNotificationsGiveStates) {
    struct Case {
        int32_t wParam, lParam;
        int8_t state;
    } cases[] = {
        {0, 102, 2}, {7, 102, 2}, {200, 122, 1}, {0, 122, 1}, {-666, 122, 0}, {-1, 122, 0}, {0, 603, 5}, {2, 603, 3},
        {4, 603, 4}, {1, 603, 0}, {3, 603, 0},   {5, 603, 0}, {0, 3002, 7},   {0, 104, 0},  {1, 105, 0}, {0, 124, 0},
        {0, 125, 0}, {0, 126, 0}, {0, 211, 0},   {0, 212, 0}, {0, 250, 0},    {0, 251, 0},  {0, 290, 0}, {0, 800, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.state, kv::StateForRequest(c.wParam, c.lParam)) << c.wParam << " " << c.lParam;
}

}  // namespace
