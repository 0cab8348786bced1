// Stand-in player core for the media player plug-in's tests: IWMPCore with
// IWMPSettings, IWMPPlaylist, IWMPControls and IWMPMedia objects made afresh
// on each call, and an IConnectionPointContainer whose one point takes the
// plug-in's IWMPEvents, so that the test can fire events into it. Everything
// answers from a Script the test changes at will, logs each call, and counts
// the objects still alive. Methods the plug-in does not use answer E_NOTIMPL.
#pragma once
#include <windows.h>
#include <ocidl.h>
#include <olectl.h>
#include <oleauto.h>
#include <wmp.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/com/com_ptr.h"

namespace kvtest {
namespace player {

using Text = std::optional<std::wstring>;  // nullopt: the call leaves the string null

struct Script {
    // Result of each call by name ("get_volume", "Advise", "QueryInterface(container)" ...);
    // a failure writes nothing. Calls not named answer S_OK.
    std::map<std::string, HRESULT> results;
    // Calls that succeed without handing out an interface.
    std::set<std::string> nulls;

    DWORD cookie = 7;
    LONG playState = 3;
    LONG volume = 60;
    bool mute = false;
    std::map<std::wstring, bool> modes;  // "shuffle", "autoRewind", "loop"
    LONG count = 5;
    double position = 0.0;
    bool hasMedia = true;
    Text title = std::wstring(L"Title");
    Text url = std::wstring(L"C:\\Music\\Track.wma");
    double duration = 245.9;
    std::map<std::wstring, Text> itemInfo = {
        {L"Artist", std::wstring(L"Artist")}, {L"Album", std::wstring(L"Album")}, {L"Bitrate", std::wstring(L"320")}};

    std::vector<std::string> log;
    HWND watched = nullptr;       // Unadvise logs whether this window still exists
    long liveObjects = 0;         // settings, playlists, controls and media items alive
    bool holdSink = true;         // Advise keeps a reference, as a player does
    IWMPEvents* sink = nullptr;   // the advised plug-in, until Unadvise
    IUnknown* advised = nullptr;  // what Advise was given (not counted)
    kv::ComPtr<IWMPEvents> held;

    HRESULT Call(const std::string& name) {
        log.push_back(name);
        auto it = results.find(name);
        return it == results.end() ? S_OK : it->second;
    }
    bool Null(const std::string& name) const { return nulls.count(name) != 0; }
};

// Makes a core over script; the script outlives every object made from it.
kv::ComPtr<IWMPCore> MakeCore(std::shared_ptr<Script> script);

// Only the log entries that are not in `ignored`.
std::vector<std::string> Calls(const Script& script, const std::set<std::string>& ignored = {});

}  // namespace player
}  // namespace kvtest
