/*
 * Turns a page file into a framed bitmap along two call sequences that meet in RenderThumbnail. In
 * the first, Load only remembers a path, GetLocation loads and renders the page, and Extract hands
 * the result over. In the second, Initialize loads the page at once and GetThumbnail renders it.
 * Both leave their rendering in thumbnail_, so a call in one sequence can discard the other's
 * result. Each result is handed out once and then belongs to the caller.
 */
#include "page-thumbnail/thumb_handler.h"

#include <climits>

#include "common/check.h"
#include "common/guard.h"
#include "page-thumbnail/thumb_clsid.h"

namespace kvthumb {

STDMETHODIMP CLCDPageThumbHandler::GetClassID(CLSID* clsid) {
    return kv::GuardedHr([&] {
        KV_RETURN_HR_IF(E_POINTER, clsid == nullptr);
        *clsid = CLSID_LCDPageThumbHandler;
        return S_OK;
    });
}

STDMETHODIMP CLCDPageThumbHandler::IsDirty() { return E_NOTIMPL; }
STDMETHODIMP CLCDPageThumbHandler::Save(LPCOLESTR, BOOL) { return E_NOTIMPL; }
STDMETHODIMP CLCDPageThumbHandler::SaveCompleted(LPCOLESTR) { return E_NOTIMPL; }
STDMETHODIMP CLCDPageThumbHandler::GetCurFile(LPOLESTR*) { return E_NOTIMPL; }
STDMETHODIMP CLCDPageThumbHandler::GetDateStamp(FILETIME*) { return E_NOTIMPL; }

// Clearing first means a rejected name also forgets the earlier path. The file is not opened here,
// so a missing one shows up only in GetLocation.
STDMETHODIMP CLCDPageThumbHandler::Load(LPCOLESTR name, DWORD) {
    return kv::GuardedHr([&] {
        filePath_.clear();
        KV_RETURN_HR_IF(E_FAIL, name == nullptr || *name == L'\0');
        filePath_ = name;
        return S_OK;
    });
}

STDMETHODIMP CLCDPageThumbHandler::GetLocation(LPWSTR path, DWORD length, DWORD*, const SIZE* size, DWORD,
                                               DWORD* flags) {
    return kv::GuardedHr([&] {
        thumbnail_.reset();  // a failed call leaves nothing to extract
        KV_RETURN_HR_IF(E_FAIL, filePath_.empty());
        // Clears this one bit and keeps the caller's others, even if a later step fails.
        if (flags != nullptr) *flags &= ~static_cast<DWORD>(IEIFLAG_CACHE);
        if (path != nullptr) {
            // The NUL needs a place too: a path of 10 characters fits a length of 11 but not 10.
            // With length 0 nothing may be written.
            if (filePath_.size() >= length) {
                if (length > 0) path[0] = L'\0';
                return E_FAIL;  // the path does not fit
            }
            filePath_.copy(path, filePath_.size());
            path[filePath_.size()] = L'\0';
        }
        const int width = size != nullptr ? static_cast<int>(size->cx) : 0;
        const int height = size != nullptr ? static_cast<int>(size->cy) : 0;
        // Stays false only if loading or rendering is cut short by an exception, which separates
        // that case from an ordinary E_FAIL.
        bool finished = false;
        const HRESULT hr = kv::Guarded(E_FAIL, [&] {
            TLCDThumbnail page;
            page.LoadFromFile(filePath_.c_str());
            HRESULT result = E_FAIL;  // no file or no picture
            if (page.GetWidth() > 0 && page.GetHeight() > 0) result = RenderThumbnail(width, height, page);
            finished = true;
            return result;
        });
        if (!finished) OutputDebugStringA("Exception GetLocation");
        return hr;
    });
}

STDMETHODIMP CLCDPageThumbHandler::Extract(HBITMAP* bitmap) {
    return kv::GuardedHr([&] {
        KV_RETURN_HR_IF(E_POINTER, bitmap == nullptr);
        *bitmap = nullptr;
        KV_RETURN_HR_IF(E_FAIL, !thumbnail_);
        *bitmap = thumbnail_.release();
        return S_OK;
    });
}

template <class LoadFn>
HRESULT CLCDPageThumbHandler::InitializeWith(LoadFn&& load) {
    thumbnail_.reset();
    pageImage_.reset();  // a failed load never answers with an earlier page
    // The page is loaded into a local and stored only once its size is known to be positive, so
    // pageImage_ is either null or usable.
    auto page = std::make_unique<TLCDThumbnail>();
    load(*page);
    KV_RETURN_HR_IF(E_FAIL, page->GetWidth() <= 0 || page->GetHeight() <= 0);
    pageImage_ = std::move(page);
    return S_OK;
}

STDMETHODIMP CLCDPageThumbHandler::Initialize(LPCWSTR path, DWORD) {
    return kv::GuardedHr([&] {
        // Returns before InitializeWith, so a null path leaves an already loaded page in place.
        KV_RETURN_HR_IF(E_INVALIDARG, path == nullptr);
        return InitializeWith([&](TLCDThumbnail& page) { page.LoadFromFile(path); });
    });
}

STDMETHODIMP CLCDPageThumbHandler::Initialize(IStream* stream, DWORD) {
    return kv::GuardedHr([&] {
        KV_RETURN_HR_IF(E_INVALIDARG, stream == nullptr);
        return InitializeWith([&](TLCDThumbnail& page) { page.LoadFromStream(stream); });
    });
}

STDMETHODIMP CLCDPageThumbHandler::GetThumbnail(UINT cx, HBITMAP* bitmap, WTS_ALPHATYPE* alpha) {
    return kv::GuardedHr([&] {
        KV_RETURN_HR_IF(E_POINTER, bitmap == nullptr || alpha == nullptr);
        *bitmap = nullptr;
        *alpha = WTSAT_UNKNOWN;
        // Moving the page out frees it on return even when rendering fails; a second call without
        // a new Initialize gets E_FAIL.
        const std::unique_ptr<TLCDThumbnail> page = std::move(pageImage_);  // one rendering per Initialize
        KV_RETURN_HR_IF(E_FAIL, !page);
        // A cx such as 3000000000 does not fit an int and becomes -1; 256 stays 256.
        const int side = cx > static_cast<UINT>(INT_MAX) ? -1 : static_cast<int>(cx);
        KV_RETURN_IF_FAILED(RenderThumbnail(side, side, *page));
        *bitmap = thumbnail_.release();
        *alpha = WTSAT_RGB;
        return S_OK;
    });
}

HRESULT CLCDPageThumbHandler::QueryMore(REFIID riid, void** ppv) {
    if (riid == __uuidof(IExtractImage)) {
        *ppv = static_cast<IExtractImage*>(static_cast<IExtractImage2*>(this));
        return S_OK;
    }
    if (riid == __uuidof(IPersist)) {
        *ppv = static_cast<IPersist*>(static_cast<IPersistFile*>(this));
        return S_OK;
    }
    return E_NOINTERFACE;
}

HRESULT CLCDPageThumbHandler::RenderThumbnail(int width, int height, TLCDThumbnail& page) {
    kvt::Size box;  // less the frame
    if (!kvt::ThumbnailBox({width, height}, {page.GetWidth(), page.GetHeight()}, &box)) {
        OutputDebugStringA("Scale thumb failed! (too small)");
        return E_FAIL;
    }
    if (page.HasDisplayColour()) page.ApplyDisplayColour(kvt::TintColour(page.DisplayColour()));
    // A failed fit is only logged. The frame below is measured from the page's size after this
    // call, so the order matters.
    if (page.FitTo(box.Width, box.Height) == nullptr) OutputDebugStringA("Scale thumb failed!");

    const kvt::FrameLayout frame = kvt::FrameFor({page.GetWidth(), page.GetHeight()});
    thumbnail_.reset();
    // The bitmap must match the screen: a new memory DC holds a monochrome bitmap, and one made
    // compatible with it would lose its colours.
    const kv::WindowDC screen(nullptr);
    KV_RETURN_HR_IF(E_FAIL, !screen);
    kv::UniqueBitmap framed(CreateCompatibleBitmap(screen.get(), frame.Bitmap.Width, frame.Bitmap.Height));
    kv::UniqueDC target(CreateCompatibleDC(nullptr));
    KV_RETURN_HR_IF(E_FAIL, !framed || !target);
    {
        // The inner block ends the selection before the bitmap is passed on, as a bitmap can be
        // selected into only one DC at a time.
        const kv::SelectedObject selected(target.get(), framed.get());
        KV_RETURN_HR_IF(E_FAIL, !selected);
        const RECT all = {0, 0, frame.Bitmap.Width, frame.Bitmap.Height};
        KV_RETURN_HR_IF(E_FAIL, !FillRect(target.get(), &all, GetSysColorBrush(COLOR_WINDOW)));
        // Without a picture the result is the plain background, still a success.
        if (page.GetBitmap() != nullptr) {
            kv::UniqueDC source(CreateCompatibleDC(nullptr));
            const kv::SelectedObject picture(source.get(), page.GetBitmap());
            KV_RETURN_HR_IF(E_FAIL, !picture);
            KV_RETURN_HR_IF(E_FAIL, !BitBlt(target.get(), frame.X, frame.Y, frame.Picture.Width, frame.Picture.Height,
                                            source.get(), 0, 0, SRCCOPY));
        }
    }
    thumbnail_ = std::move(framed);
    return S_OK;
}

HRESULT CreateThumbHandler(REFIID riid, void** ppv) { return kv::CreateComObject<CLCDPageThumbHandler>(riid, ppv); }

}  // namespace kvthumb
