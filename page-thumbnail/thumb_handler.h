// CLCDPageThumbHandler: the COM object through which the shell gets the
// preview of a page file, in both of its ways of asking (IPersistFile::Load
// then IExtractImage::GetLocation/Extract; IInitializeWithStream or
// IInitializeWithFile then IThumbnailProvider::GetThumbnail).
#pragma once
#include <windows.h>
#include <objidl.h>
#include <propsys.h>
#include <shobjidl.h>
#include <thumbcache.h>

#include <memory>
#include <string>

#include "common/com/com_object.h"
#include "common/handle.h"
#include "page-thumbnail/lcd_thumbnail.h"

namespace kvthumb {

class CLCDPageThumbHandler final
    : public kv::ComObject<CLCDPageThumbHandler, IPersistFile, IExtractImage2, IInitializeWithFile,
                           IInitializeWithStream, IThumbnailProvider> {
public:
    // IPersist
    STDMETHODIMP GetClassID(CLSID* clsid) override;
    // IPersistFile
    STDMETHODIMP IsDirty() override;
    STDMETHODIMP Load(LPCOLESTR name, DWORD mode) override;
    STDMETHODIMP Save(LPCOLESTR name, BOOL remember) override;
    STDMETHODIMP SaveCompleted(LPCOLESTR name) override;
    STDMETHODIMP GetCurFile(LPOLESTR* name) override;
    // IExtractImage
    STDMETHODIMP GetLocation(LPWSTR path, DWORD length, DWORD* priority, const SIZE* size, DWORD depth,
                             DWORD* flags) override;
    STDMETHODIMP Extract(HBITMAP* bitmap) override;
    // IExtractImage2
    STDMETHODIMP GetDateStamp(FILETIME* stamp) override;
    // IInitializeWithFile
    STDMETHODIMP Initialize(LPCWSTR path, DWORD mode) override;
    // IInitializeWithStream
    STDMETHODIMP Initialize(IStream* stream, DWORD mode) override;
    // IThumbnailProvider
    STDMETHODIMP GetThumbnail(UINT cx, HBITMAP* bitmap, WTS_ALPHATYPE* alpha) override;

protected:
    HRESULT QueryMore(REFIID riid, void** ppv) override;

private:
    // Tints the page, fits it into the box less the frame and draws it framed
    // into thumbnail_. A side of 0 takes the page's own.
    HRESULT RenderThumbnail(int width, int height, TLCDThumbnail& page);
    // Loads pageImage_ afresh; S_OK when the page has a picture.
    template <class LoadFn>
    HRESULT InitializeWith(LoadFn&& load);

    std::wstring filePath_;                     // the path given to Load; empty: none
    kv::UniqueBitmap thumbnail_;                // rendered and not handed out yet
    std::unique_ptr<TLCDThumbnail> pageImage_;  // loaded for the next GetThumbnail
};

// The class factory's create function.
HRESULT CreateThumbHandler(REFIID riid, void** ppv);

}  // namespace kvthumb
