/*
 * Translates Winamp's command and request numbers into the small codes the server's event handlers
 * switch on. The functions keep no state, and 0 means that the message is of no interest.
 */
#include "winamp-infoserver/control_codes.h"

#include "protocol/infoserver.h"
#include "winamp-infoserver/winamp_api.h"

namespace kv {

int8_t ButtonForCommand(uint32_t wParam) {
    static const struct {
        uint32_t command;
        int8_t button;
    } table[] = {
        {winamp::CMD_PREVIOUS, ISE_PREVIOUS}, {winamp::CMD_PLAY, ISE_PLAY},           {winamp::CMD_PAUSE, ISE_PAUSE},
        {winamp::CMD_STOP, ISE_STOP},         {winamp::CMD_NEXT, ISE_NEXT},           {winamp::CMD_REPEAT, ISE_REPEAT},
        {winamp::CMD_SHUFFLE, ISE_SHUFFLE},   {winamp::CMD_40395, CTRL_BUTTON_40395},
    };
    // The full value is compared, so a command with anything in its upper 16 bits does not match a
    // row.
    for (const auto& row : table)
        if (row.command == wParam) return row.button;
    return 0;
}

int8_t StateForCommand(uint32_t wParam) {
    // Up and down share one code because the server reads the resulting volume itself when it
    // handles the event.
    if (wParam == winamp::CMD_VOLUME_UP || wParam == winamp::CMD_VOLUME_DOWN) return ISV_VOLUME;
    return 0;
}

int8_t StateForRequest(int32_t wParam, int32_t lParam) {
    // The request number is in lParam; wParam holds its argument.
    switch (lParam) {
    case winamp::REQ_START_PLAY:
        return ISV_PLAY_STARTED;
    case winamp::REQ_SET_VOLUME:
        // Setting the volume to 0 still counts as a change.
        return wParam >= 0 ? ISV_VOLUME : 0;  // the volume query sends -666
    case winamp::REQ_CHANGE_NOTICE:
        switch (wParam) {
        case winamp::CHANGED_TITLE:
            return ISV_TITLE_CHANGED;
        case winamp::CHANGED_STATUS:
            return ISV_STATUS_CHANGED;
        case winamp::CHANGED_INFO:
            return ISV_INFO_CHANGED;
        default:
            return 0;
        }
    case winamp::REQ_PLAYLIST_CHANGED:
        return ISV_PLAYLIST_CHANGED;
    default:
        return 0;
    }
}

}  // namespace kv
