/*
 * Answers a media player's COM interfaces from one shared Script. MakeCore builds a Core, whose
 * getters make new Settings, Controls, Playlist and Media objects over the same Script, so a value
 * the test changes shows in the next call, even on an object handed out earlier. The scripted
 * methods go through Script::Call first, which logs the entry and picks the HRESULT, and look at
 * their arguments afterwards. Core is also its own connection point: Advise puts the event sink
 * into the Script, where the test can reach it, and Unadvise takes it out again.
 */
#include "testkit/player/player_core.h"

#include "common/com/com_object.h"

namespace kvtest {
namespace player {
namespace {

// Expands to a whole override that skips Script::Call, so such a call leaves no log entry and its
// out-parameters stay as the caller had them. NOT_USED(play) passes no parameter types and becomes
// play().
#define NOT_USED(name, ...) \
    STDMETHODIMP name(__VA_ARGS__) override { return E_NOTIMPL; }

// IDispatch answered E_NOTIMPL, the object counted while alive.
template <class Derived, class I>
class DispatchObject : public kv::ComObject<Derived, I> {
public:
    // Core alone passes counted = false, so liveObjects can return to 0 while the core is still
    // held, and a test can check that the child objects were released.
    explicit DispatchObject(std::shared_ptr<Script> s, bool counted = true) : s_(std::move(s)), counted_(counted) {
        if (counted_) ++s_->liveObjects;
    }
    ~DispatchObject() override {
        // s_ is a member and goes away only after this body, so the Script still exists for the
        // decrement even if this object held the last reference to it.
        if (counted_) --s_->liveObjects;
    }
    NOT_USED(GetTypeInfoCount, UINT*)
    NOT_USED(GetTypeInfo, UINT, LCID, ITypeInfo**)
    NOT_USED(GetIDsOfNames, REFIID, LPOLESTR*, UINT, LCID, DISPID*)
    NOT_USED(Invoke, DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*)

protected:
    // Adds IDispatch, reached through I, which derives from it. It takes no reference itself,
    // unlike the branches in Core::QueryInterface.
    HRESULT QueryMore(REFIID riid, void** ppv) override {
        if (riid != __uuidof(IDispatch)) return E_NOINTERFACE;
        *ppv = static_cast<IDispatch*>(static_cast<I*>(this));
        return S_OK;
    }
    // name's scripted result; on success *out := value.
    template <class T, class V>
    HRESULT Give(const std::string& name, T* out, const V& value) {
        // Logged before the pointer check: a call with a null out still appears in the log, and
        // E_POINTER then replaces the scripted result.
        const HRESULT hr = s_->Call(name);
        if (out == nullptr) return E_POINTER;
        // On a failure *out keeps what the caller had in it. GiveText and GiveObject differ here:
        // they set *out to null before looking at the result.
        if (SUCCEEDED(hr)) *out = static_cast<T>(value);
        return hr;
    }
    HRESULT GiveText(const std::string& name, BSTR* out, const Text& value) {
        const HRESULT hr = s_->Call(name);
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        // nullopt succeeds with a null BSTR, while an empty string gives an allocated BSTR of
        // length 0. Passing the length keeps embedded null characters. The caller owns the string
        // and frees it.
        if (SUCCEEDED(hr) && value) *out = SysAllocStringLen(value->data(), static_cast<UINT>(value->size()));
        return hr;
    }
    // A new object of T for an out-parameter.
    template <class T, class I2>
    HRESULT GiveObject(const std::string& name, I2** out) {
        const HRESULT hr = s_->Call(name);
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        // A name in nulls returns the scripted success with *out still null, which is how a test
        // plays a player that has nothing to hand out.
        if (FAILED(hr) || s_->Null(name)) return hr;
        // The object shares the Script instead of copying values, so it reads volume, position and
        // the rest at the time of each later call.
        kv::CreateComObject<T>(__uuidof(I2), reinterpret_cast<void**>(out), s_);
        return hr;
    }

    std::shared_ptr<Script> s_;

private:
    bool counted_;
};

// A BSTR carries its own length, and a null one counts as an empty string.
std::wstring Name(BSTR b) { return b ? std::wstring(b, SysStringLen(b)) : std::wstring(); }
// Cuts each wide character down to one char. That keeps ASCII names intact, which is enough for
// log entries and keys in results.
std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

class Settings final : public DispatchObject<Settings, IWMPSettings> {
public:
    using DispatchObject::DispatchObject;
    NOT_USED(get_isAvailable, BSTR, VARIANT_BOOL*)
    NOT_USED(get_autoStart, VARIANT_BOOL*)
    NOT_USED(put_autoStart, VARIANT_BOOL)
    NOT_USED(get_baseURL, BSTR*)
    NOT_USED(put_baseURL, BSTR)
    NOT_USED(get_defaultFrame, BSTR*)
    NOT_USED(put_defaultFrame, BSTR)
    NOT_USED(get_invokeURLs, VARIANT_BOOL*)
    NOT_USED(put_invokeURLs, VARIANT_BOOL)
    STDMETHODIMP get_mute(VARIANT_BOOL* v) override {
        // VARIANT_TRUE is -1, not 1, so the bool is mapped explicitly and not just cast.
        return Give("get_mute", v, s_->mute ? VARIANT_TRUE : VARIANT_FALSE);
    }
    NOT_USED(put_mute, VARIANT_BOOL)
    NOT_USED(get_playCount, LONG*)
    NOT_USED(put_playCount, LONG)
    NOT_USED(get_rate, double*)
    NOT_USED(put_rate, double)
    NOT_USED(get_balance, LONG*)
    NOT_USED(put_balance, LONG)
    STDMETHODIMP get_volume(LONG* v) override { return Give("get_volume", v, s_->volume); }
    NOT_USED(put_volume, LONG)
    STDMETHODIMP getMode(BSTR mode, VARIANT_BOOL* v) override {
        // The argument becomes part of the entry: asking for L"loop" logs "getMode(loop)", and a
        // result stored under that key fails this one mode only. A mode missing from the map reads
        // as off, and find, unlike operator[], does not add it.
        const std::wstring m = Name(mode);
        const auto it = s_->modes.find(m);
        const bool on = it != s_->modes.end() && it->second;
        return Give("getMode(" + Narrow(m) + ")", v, on ? VARIANT_TRUE : VARIANT_FALSE);
    }
    NOT_USED(setMode, BSTR, VARIANT_BOOL)
    NOT_USED(get_enableErrorDialogs, VARIANT_BOOL*)
    NOT_USED(put_enableErrorDialogs, VARIANT_BOOL)
};

class Media final : public DispatchObject<Media, IWMPMedia> {
public:
    using DispatchObject::DispatchObject;
    NOT_USED(get_isIdentical, IWMPMedia*, VARIANT_BOOL*)
    STDMETHODIMP get_sourceURL(BSTR* v) override { return GiveText("get_sourceURL", v, s_->url); }
    STDMETHODIMP get_name(BSTR* v) override { return GiveText("get_name", v, s_->title); }
    NOT_USED(put_name, BSTR)
    NOT_USED(get_imageSourceWidth, LONG*)
    NOT_USED(get_imageSourceHeight, LONG*)
    NOT_USED(get_markerCount, LONG*)
    NOT_USED(getMarkerTime, LONG, double*)
    NOT_USED(getMarkerName, LONG, BSTR*)
    STDMETHODIMP get_duration(double* v) override { return Give("get_duration", v, s_->duration); }
    NOT_USED(get_durationString, BSTR*)
    NOT_USED(get_attributeCount, LONG*)
    NOT_USED(getAttributeName, LONG, BSTR*)
    STDMETHODIMP getItemInfo(BSTR name, BSTR* v) override {
        const std::wstring n = Name(name);
        const auto it = s_->itemInfo.find(n);
        // Text() is nullopt, so an item that is not in the map succeeds with a null string, just
        // like one mapped to nullopt. With the default Script, L"Bitrate" gives "320" and logs
        // "getItemInfo(Bitrate)".
        return GiveText("getItemInfo(" + Narrow(n) + ")", v, it == s_->itemInfo.end() ? Text() : it->second);
    }
    NOT_USED(setItemInfo, BSTR, BSTR)
    NOT_USED(getItemInfoByAtom, LONG, BSTR*)
    NOT_USED(isMemberOf, IWMPPlaylist*, VARIANT_BOOL*)
    NOT_USED(isReadOnlyItem, BSTR, VARIANT_BOOL*)
};

class Playlist final : public DispatchObject<Playlist, IWMPPlaylist> {
public:
    using DispatchObject::DispatchObject;
    STDMETHODIMP get_count(LONG* v) override { return Give("get_count", v, s_->count); }
    NOT_USED(get_name, BSTR*)
    NOT_USED(put_name, BSTR)
    NOT_USED(get_attributeCount, LONG*)
    NOT_USED(get_attributeName, LONG, BSTR*)
    NOT_USED(get_Item, LONG, IWMPMedia**)
    NOT_USED(getItemInfo, BSTR, BSTR*)
    NOT_USED(setItemInfo, BSTR, BSTR)
    NOT_USED(get_isIdentical, IWMPPlaylist*, VARIANT_BOOL*)
    NOT_USED(clear)
    NOT_USED(insertItem, LONG, IWMPMedia*)
    NOT_USED(appendItem, IWMPMedia*)
    NOT_USED(removeItem, IWMPMedia*)
    NOT_USED(moveItem, LONG, LONG)
};

class Controls final : public DispatchObject<Controls, IWMPControls> {
public:
    using DispatchObject::DispatchObject;
    NOT_USED(get_isAvailable, BSTR, VARIANT_BOOL*)
    NOT_USED(play)
    NOT_USED(stop)
    NOT_USED(pause)
    NOT_USED(fastForward)
    NOT_USED(fastReverse)
    STDMETHODIMP get_currentPosition(double* v) override { return Give("get_currentPosition", v, s_->position); }
    NOT_USED(put_currentPosition, double)
    NOT_USED(get_currentPositionString, BSTR*)
    NOT_USED(next)
    NOT_USED(previous)
    NOT_USED(currentItem, IWMPMedia**)
    NOT_USED(put_currentItem, IWMPMedia*)
    NOT_USED(get_currentMarker, LONG*)
    NOT_USED(put_currentMarker, LONG)
    NOT_USED(playItem, IWMPMedia*)
};

class Core final : public DispatchObject<Core, IWMPCore>, public IConnectionPointContainer, public IConnectionPoint {
public:
    // The false keeps the core out of liveObjects.
    explicit Core(std::shared_ptr<Script> s) : DispatchObject(std::move(s), false) {}

    // One identity for the three interfaces.
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        *ppv = nullptr;
        // Has its own log entry, so setting "QueryInterface(container)" to E_NOINTERFACE in
        // results makes a core that offers no events. The other interfaces are neither logged nor
        // scripted here.
        if (riid == __uuidof(IConnectionPointContainer)) {
            const HRESULT hr = s_->Call("QueryInterface(container)");
            if (FAILED(hr)) return hr;
            *ppv = static_cast<IConnectionPointContainer*>(this);
            AddRef();
            return S_OK;
        }
        if (riid == __uuidof(IConnectionPoint)) {
            *ppv = static_cast<IConnectionPoint*>(this);
            AddRef();
            return S_OK;
        }
        return DispatchObject::QueryInterface(riid, ppv);
    }
    // IWMPCore and the two connection interfaces each bring their own IUnknown. These overrides
    // lead all three to the one reference count in the base, so a reference taken through one may
    // be released through another.
    STDMETHODIMP_(ULONG) AddRef() override { return DispatchObject::AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return DispatchObject::Release(); }

    // IWMPCore
    NOT_USED(close)
    NOT_USED(get_URL, BSTR*)
    NOT_USED(put_URL, BSTR)
    NOT_USED(get_openState, WMPOpenState*)
    STDMETHODIMP get_playState(WMPPlayState* v) override { return Give("get_playState", v, s_->playState); }
    STDMETHODIMP get_controls(IWMPControls** v) override { return GiveObject<Controls>("get_controls", v); }
    STDMETHODIMP get_settings(IWMPSettings** v) override { return GiveObject<Settings>("get_settings", v); }
    STDMETHODIMP get_currentMedia(IWMPMedia** v) override {
        // GiveObject looks only at nulls, so hasMedia is carried over into it before each call.
        // hasMedia therefore decides: an entry the test adds to nulls under this name is erased
        // while hasMedia is true.
        if (!s_->hasMedia)
            s_->nulls.insert("get_currentMedia");
        else
            s_->nulls.erase("get_currentMedia");
        return GiveObject<Media>("get_currentMedia", v);
    }
    NOT_USED(put_currentMedia, IWMPMedia*)
    NOT_USED(get_mediaCollection, IWMPMediaCollection**)
    NOT_USED(get_playlistCollection, IWMPPlaylistCollection**)
    NOT_USED(get_versionInfo, BSTR*)
    NOT_USED(launchURL, BSTR)
    NOT_USED(get_network, IWMPNetwork**)
    STDMETHODIMP get_currentPlaylist(IWMPPlaylist** v) override {
        return GiveObject<Playlist>("get_currentPlaylist", v);
    }
    NOT_USED(put_currentPlaylist, IWMPPlaylist*)
    NOT_USED(get_cdromCollection, IWMPCdromCollection**)
    NOT_USED(get_closedCaption, IWMPClosedCaption**)
    NOT_USED(get_isOnline, VARIANT_BOOL*)
    NOT_USED(get_Error, IWMPError**)
    NOT_USED(get_status, BSTR*)

    // IConnectionPointContainer
    NOT_USED(EnumConnectionPoints, IEnumConnectionPoints**)
    STDMETHODIMP FindConnectionPoint(REFIID riid, IConnectionPoint** point) override {
        const HRESULT hr = s_->Call("FindConnectionPoint");
        if (point == nullptr) return E_POINTER;
        *point = nullptr;
        if (FAILED(hr)) return hr;
        // A scripted failure comes before this check, and the nulls entry after it, so the latter
        // affects only requests for IWMPEvents.
        if (riid != __uuidof(IWMPEvents)) return CONNECT_E_NOCONNECTION;
        if (s_->Null("FindConnectionPoint")) return hr;
        *point = static_cast<IConnectionPoint*>(this);
        // The point is this same object, so a caller that keeps the point keeps the whole core
        // alive.
        AddRef();
        return hr;
    }

    // IConnectionPoint
    STDMETHODIMP GetConnectionInterface(IID* iid) override {
        if (iid == nullptr) return E_POINTER;
        *iid = __uuidof(IWMPEvents);
        return S_OK;
    }
    NOT_USED(GetConnectionPointContainer, IConnectionPointContainer**)
    STDMETHODIMP Advise(IUnknown* sink, DWORD* cookie) override {
        const HRESULT hr = s_->Call("Advise");
        if (sink == nullptr || cookie == nullptr) return E_POINTER;
        *cookie = 0;
        if (FAILED(hr)) return hr;
        // There is room for one sink. A second Advise before Unadvise is refused and leaves the
        // cookie at 0.
        if (s_->sink) return CONNECT_E_ADVISELIMIT;
        kv::ComPtr<IWMPEvents> events;
        if (FAILED(sink->QueryInterface(__uuidof(IWMPEvents), events.put_void()))) return CONNECT_E_CANNOTCONNECT;
        s_->advised = sink;
        // A plain pointer, read before the move below empties events. With holdSink the reference
        // goes to held; without it, events releases its reference on return, and sink stays valid
        // only as long as someone else keeps the plug-in alive.
        s_->sink = events.get();
        if (s_->holdSink) s_->held = std::move(events);
        *cookie = s_->cookie;
        return hr;
    }
    STDMETHODIMP Unadvise(DWORD cookie) override {
        // With the default cookie the entry is "Unadvise 7", or "Unadvise 7 (window gone)" once
        // the watched window is destroyed, which shows the order of the plug-in's teardown. A
        // scripted result needs this full text as its key.
        std::string entry = "Unadvise " + std::to_string(cookie);
        if (s_->watched != nullptr) entry += IsWindow(s_->watched) ? " (window alive)" : " (window gone)";
        const HRESULT hr = s_->Call(entry);
        // A wrong cookie is logged but leaves the sink in place. With the right one the sink is
        // dropped even if the scripted hr is a failure.
        if (cookie != s_->cookie || !s_->sink) return CONNECT_E_NOCONNECTION;
        s_->sink = nullptr;
        s_->advised = nullptr;
        // Taken out of the Script before the release, which may destroy the plug-in. Should that
        // call back into this core, it finds no sink left.
        kv::ComPtr<IWMPEvents> held = std::move(s_->held);
        held.reset();
        return hr;
    }
    NOT_USED(EnumConnections, IEnumConnections**)
};

#undef NOT_USED

}  // namespace

// The core and its children share ownership of the script, so it lives until the last of them and
// the test have let go.
kv::ComPtr<IWMPCore> MakeCore(std::shared_ptr<Script> script) {
    kv::ComPtr<IWMPCore> core;
    kv::CreateComObject<Core>(__uuidof(IWMPCore), core.put_void(), std::move(script));
    return core;
}

// Keeps order and repeats, and compares whole entries: ignoring "getMode" does not drop
// "getMode(loop)".
std::vector<std::string> Calls(const Script& script, const std::set<std::string>& ignored) {
    std::vector<std::string> out;
    for (const std::string& e : script.log)
        if (!ignored.count(e)) out.push_back(e);
    return out;
}

}  // namespace player
}  // namespace kvtest
