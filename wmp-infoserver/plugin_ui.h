// The player's UI plug-in interface, declared from its documented layout
// (the toolchain's wmp.h declares the core and event interfaces, not this one).
#pragma once
#include <windows.h>
#include <oaidl.h>
#include <wmp.h>

struct IWMPPluginUI : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetCore(IWMPCore* core) = 0;
    virtual HRESULT STDMETHODCALLTYPE Create(HWND parent, HWND* window) = 0;
    virtual HRESULT STDMETHODCALLTYPE Destroy() = 0;
    virtual HRESULT STDMETHODCALLTYPE DisplayPropertyPage(HWND parent) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetProperty(const WCHAR* name, VARIANT* property) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetProperty(const WCHAR* name, const VARIANT* property) = 0;
    virtual HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG message) = 0;
};
__CRT_UUID_DECL(IWMPPluginUI, 0x4c5e8f9f, 0xad3e, 0x4bf9, 0x97, 0x53, 0xfc, 0xd3, 0x0d, 0x6d, 0x38, 0xdd)

// The plug-in's class.
// {945467C9-54AC-4F98-B772-CCB69F6F1349}
constexpr CLSID CLSID_Wmpdeck = {0x945467c9, 0x54ac, 0x4f98, {0xb7, 0x72, 0xcc, 0xb6, 0x9f, 0x6f, 0x13, 0x49}};
