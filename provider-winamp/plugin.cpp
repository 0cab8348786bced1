// kvWinamp.dll: the host's Winamp provider. ProviderPluginProc and the item
// table; the values are in provider_values.cpp, the info-server client in
// winamp_provider.cpp.
#include <windows.h>

#include "protocol/provider_plugin.h"
#include "provider-winamp/provider_values.h"
#include "provider-winamp/winamp_provider.h"

namespace kvw {
namespace {

// {A8C7FC40-EAF1-0003-41B6-D39B1879C0B8}
constexpr kv::KvGuid GUID_WINAMP_PROVIDER = {
    0xA8C7FC40, 0xEAF1, 0x0003, {0x41, 0xB6, 0xD3, 0x9B, 0x18, 0x79, 0xC0, 0xB8}};
constexpr char PROVIDER_NAME[] = "Winamp";

// Names in English, descriptions in German (code page 1252).
kv::ProviderItem<32> g_items[] = {
    {kv::ITEM_TEXT, 10, g_values.Title, "Title", "Aktueller Titel"},
    {kv::ITEM_TEXT, 22, g_values.Artist, "Artist", "Interpret"},
    {kv::ITEM_TEXT, 23, g_values.Album, "Album", "Album"},
    {kv::ITEM_SECONDS, 11, &g_values.TimeSeconds, "Time (sec.)", "Gespiele Zeit"},
    {kv::ITEM_SECONDS, 12, &g_values.LengthSeconds, "Length (sec.)", "L\xE4nge aktueller Titel"},
    {kv::ITEM_INTEGER, 13, &g_values.KBit, "kBit", "Bitrate"},
    {kv::ITEM_INTEGER, 14, &g_values.KHz, "kHz", "Samplerate"},
    {kv::ITEM_BITMAP, 15, &g_values.State, "State", "WinAMP Status"},
    {kv::ITEM_BITMAP, 16, &g_values.Repeat, "Repeat", "Titel repeat"},
    {kv::ITEM_PERCENT, 17, &g_values.TimePercent, "Time (%)", "Gespiele Zeit"},
    {kv::ITEM_BITMAP, 18, &g_values.Beat, "Beat visualization", "Visualization"},
    {kv::ITEM_BITMAP, 19, &g_values.Shuffle, "Shuffle", "Titel shuffle"},
    {kv::ITEM_BITMAP, 20, &g_values.Channels, "Channels", "Audio channels"},
    {kv::ITEM_TEXT, 21, g_values.LengthText, "Length", "L\xE4nge aktueller Titel"},
    {kv::ITEM_PERCENT, 24, &g_values.BeatPercent, "Beat level (%)", "Visualisation"},
};
constexpr int32_t ITEM_COUNT = sizeof g_items / sizeof g_items[0];
static_assert(ITEM_COUNT == 15, "kvWinamp has 15 items");

TWinampProvider* g_instance = nullptr;

void Attach() {
    if (g_instance == nullptr) g_instance = new TWinampProvider();
}

// The pointer is cleared first: the destructor waits in a send, during which
// the host may detach again.
void Detach() {
    TWinampProvider* instance = g_instance;
    g_instance = nullptr;
    delete instance;
}

int32_t Update(int32_t argument) {
    const int8_t sub = static_cast<int8_t>(argument & 0xFF);
    if (sub == kv::PPC_UPDATE_CHECK) return CheckWinampAvailable();
    if (sub == kv::PPC_UPDATE_REFRESH && g_instance != nullptr) g_instance->Refresh();
    return 1;
}

kv::ProviderPlugin g_plugin(g_items, GUID_WINAMP_PROVIDER, PROVIDER_NAME,
                            {&Attach, &Detach, &Update, &CheckWinampAvailable});

}  // namespace
}  // namespace kvw

extern "C" int32_t __stdcall ProviderPluginProc(int32_t command, int32_t argument, void* pointer) {
    return kvw::g_plugin.Call(command, argument, pointer);
}

// Keeps the module handle. When the host frees the library (not at process
// exit, where the process's GDI objects go anyway) the pictures go with it.
extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
    kv::SetModuleInstance(module);
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr) kvw::ReleasePictures();
    return TRUE;
}
