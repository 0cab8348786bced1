/*
 * Keeps the item values filled and owns the bitmaps they show. CheckWinampAvailable looks for the
 * install folder, the two files and Winamp's window, stores a failure in g_winampStatus and ends
 * in ResetWinampValues, which turns that status into the title text and sets defaults. The picture
 * values only borrow handles held in g_pictures or g_drawnBeat, so a value must be changed before
 * its bitmap is freed.
 */
#include "provider-winamp/provider_values.h"

#include <cstring>
#include <string>

#include "common/handle.h"
#include "common/module.h"
#include "protocol/winamp_install.h"
#include "provider-winamp/resource.h"

namespace kvw {

ItemValues g_values = {};
int32_t g_winampStatus = 0;
uint16_t g_beatLevelMax = 100;

namespace {

kv::UniqueBitmap g_pictures[IDB_LAST - IDB_FIRST + 1];
kv::UniqueBitmap g_drawnBeat;  // the drawn beat picture shown, if one is
std::string g_winampInstallDir;

void CopyText(char (&to)[TEXT_VALUE_SIZE], const char* from) {
    std::strncpy(to, from, sizeof to - 1);
    to[sizeof to - 1] = '\0';
}

}  // namespace

HBITMAP Picture(uint16_t id) {
    // Ids outside the table, such as the 0 that stands for no picture, must not reach the
    // subtraction below.
    if (id < IDB_FIRST || id > IDB_LAST) return nullptr;
    return g_pictures[id - IDB_FIRST].get();
}

void SetBeatPicture(HBITMAP b) {
    // The value moves to the new picture before the old drawn one is released, so it does not name
    // a deleted bitmap.
    g_values.Beat = b;
    // Setting the same drawn picture again must not release it while it is shown.
    if (b == g_drawnBeat.get()) return;
    // Drawn pictures are owned here; the base is not.
    g_drawnBeat.reset(b != nullptr && b != Picture(IDB_BEAT_BASE) ? b : nullptr);
}

void ReleasePictures() {
    SetBeatPicture(nullptr);
    g_values.State = g_values.Repeat = g_values.Shuffle = g_values.Channels = nullptr;
    for (kv::UniqueBitmap& h : g_pictures)
        h.reset();
}

void ResetWinampValues() {
    char status[TEXT_VALUE_SIZE] = "";
    UINT id = 0;
    switch (g_winampStatus) {
    case WINAMP_NOT_FOUND:
        id = IDS_WINAMP_NOT_FOUND;
        break;
    case WINAMP_NO_SERVER_PLUGIN:
        id = IDS_SERVER_NOT_INSTALLED;
        break;
    case WINAMP_NOT_RUNNING:
        id = IDS_WINAMP_NOT_RUNNING;
        break;
    default:
        break;
    }
    if (id != 0 && LoadStringA(kv::ModuleInstance(), id, status, sizeof status) <= 0) status[0] = '\0';
    CopyText(g_values.Title, status);
    std::memset(g_values.LengthText, 0, sizeof g_values.LengthText);
    std::memset(g_values.Album, 0, sizeof g_values.Album);
    std::memset(g_values.Artist, 0, sizeof g_values.Artist);

    for (uint16_t p = IDB_FIRST; p <= IDB_LAST; ++p) {
        kv::UniqueBitmap& h = g_pictures[p - IDB_FIRST];
        // Only empty slots are loaded: handles already given out stay valid, and a failed load is
        // tried again on the next reset.
        if (!h) h.reset(LoadBitmapA(kv::ModuleInstance(), MAKEINTRESOURCEA(p)));
    }

    g_values.LengthSeconds = LENGTH_NONE_STOPPED;
    g_values.TimeSeconds = 0;
    g_values.TimePercent = 0;
    g_values.KHz = 44;
    g_values.KBit = 128;
    g_values.Repeat = Picture(IDB_REPEAT);
    g_values.State = Picture(IDB_STOP);
    g_values.Shuffle = Picture(IDB_SHUFFLE);
    g_values.Channels = Picture(IDB_STEREO);
    SetBeatPicture(Picture(IDB_BEAT_BASE));
    // "Beat level (%)" and the beat state are kept.
}

int32_t CheckWinampAvailable() {
    g_winampInstallDir = kv::ReadWinampInstallDir();
    int32_t r;
    // Nothing is looked for relative to the host's current folder.
    if (!kv::IsAbsoluteFolder(g_winampInstallDir) || !kv::FileExists(g_winampInstallDir + kv::WINAMP_PROGRAM))
        r = WINAMP_NOT_FOUND;
    else if (!kv::FileExists(g_winampInstallDir + kv::WINAMP_PLUGIN_FOLDER + SERVER_PLUGIN_FILE))
        r = WINAMP_NO_SERVER_PLUGIN;
    else
        r = WINAMP_AVAILABLE;
    // A missing program or plugin outranks a missing window, so only WINAMP_AVAILABLE can become
    // WINAMP_NOT_RUNNING.
    if (FindWindowA(kv::WINAMP_WINDOW_CLASS, nullptr) == nullptr && r == WINAMP_AVAILABLE) r = WINAMP_NOT_RUNNING;
    if (r < 0) g_winampStatus = r;
    ResetWinampValues();
    return r;
}

}  // namespace kvw
