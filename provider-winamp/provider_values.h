// kvWinamp's item values, pictures and Winamp status: static data of the
// library, read by the host through the addresses PPC_SUBSCRIBE hands out.
#pragma once
#include <windows.h>

#include <cstdint>

#include "provider-winamp/track_values.h"

namespace kvw {

enum WinampState : int32_t {
    WINAMP_CONNECTED = 1,
    WINAMP_AVAILABLE = 0,
    WINAMP_NOT_FOUND = -1,
    WINAMP_NO_SERVER_PLUGIN = -2,
    WINAMP_NOT_RUNNING = -3,
};

constexpr char SERVER_PLUGIN_FILE[] = "gen_KvLCDSrv.dll";

// The values behind the items, each at a fixed address while the library
// is loaded. All zero at load.
struct ItemValues {
    char Title[TEXT_VALUE_SIZE];
    char Artist[TEXT_VALUE_SIZE];
    char Album[TEXT_VALUE_SIZE];
    int32_t TimeSeconds;
    int32_t LengthSeconds;
    int32_t KBit;
    int32_t KHz;
    HBITMAP State;
    HBITMAP Repeat;
    int32_t TimePercent;
    HBITMAP Beat;
    HBITMAP Shuffle;
    HBITMAP Channels;
    char LengthText[LENGTH_TEXT_SIZE];
    int32_t BeatPercent;
};

extern ItemValues g_values;
extern int32_t g_winampStatus;
extern uint16_t g_beatLevelMax;

// The loaded picture of a resource id, or 0 (not loaded yet, or id 0).
HBITMAP Picture(uint16_t id);

// Makes b the "Beat visualization" value; a replaced drawn picture (neither
// 0 nor the base) is deleted, the base never.
void SetBeatPicture(HBITMAP b);

// Deletes the loaded pictures and a drawn beat picture and clears the picture
// values: for an unload of the library, so no bitmap outlives it.
void ReleasePictures();

// Item defaults, the status text in "Title", pictures loaded once.
void ResetWinampValues();

// WINAMP_AVAILABLE, or WINAMP_NOT_FOUND, WINAMP_NO_SERVER_PLUGIN,
// WINAMP_NOT_RUNNING; ends with ResetWinampValues.
int32_t CheckWinampAvailable();

}  // namespace kvw
