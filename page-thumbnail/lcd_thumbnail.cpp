/*
 * Joins the portable page loader and pixel code to Windows. StreamSource feeds an IStream to the
 * loader, which puts the picture into a DIB section through the Clear and Create overrides.
 * Tinting and reduction reach that section's memory through View. Create and ScaleTo both install
 * a section through Keep, so bitmap_, info_, rowOrder_ and stride_ change together. Each
 * successful ScaleTo replaces the section, so a handle or view taken before it must not be used
 * afterwards.
 */
#include "page-thumbnail/lcd_thumbnail.h"

#include <shlwapi.h>

#include <climits>
#include <cstdint>

#include "common/com/com_ptr.h"
#include "common/guard.h"

namespace kvthumb {

bool StreamSource::Length(uint64_t* length) {
    STATSTG stat = {};
    // STATFLAG_NONAME leaves the name out, so there is no string to free here.
    if (FAILED(stream_->Stat(&stat, STATFLAG_NONAME))) return false;
    *length = stat.cbSize.QuadPart;
    return true;
}

bool StreamSource::Seek(uint64_t offset) {
    // The stream takes a signed offset; a value above INT64_MAX would turn negative.
    if (offset > static_cast<uint64_t>(INT64_MAX)) return false;
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(offset);
    return SUCCEEDED(stream_->Seek(to, STREAM_SEEK_SET, nullptr));
}

size_t StreamSource::Read(void* buffer, size_t n) {
    auto* at = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < n) {
        // One request is at most 1 GiB, which fits a ULONG: 2.5 GiB goes out as 1, 1 and 0.5 GiB.
        const ULONG want = static_cast<ULONG>(n - done < 0x40000000u ? n - done : 0x40000000u);
        ULONG got = 0;
        const HRESULT hr = stream_->Read(at + done, want, &got);
        if (FAILED(hr)) break;
        done += got < want ? got : want;
        // The test for 0 bytes also ends the loop when a stream keeps answering S_OK without data.
        if (got == 0 || hr != S_OK) break;  // S_FALSE: the end of the stream
    }
    return done;
}

void TLCDThumbnail::LoadFromFile(const wchar_t* path) {
    kv::ComPtr<IStream> stream;
    if (SHCreateStreamOnFileEx(path, STGM_READ | STGM_SHARE_DENY_NONE, FILE_ATTRIBUTE_NORMAL, FALSE, nullptr,
                               stream.put()) != S_OK) {
        OutputDebugStringA("SHCreateStreamOnFileEx failed");
        return;
    }
    LoadFromStream(stream.get());
}

void TLCDThumbnail::LoadFromStream(IStream* stream) {
    StreamSource source(stream);
    if (!kv::Guarded(false, [&] { return kvt::LoadPage(source, &page_, *this); })) {
        page_.PageVersion = 0;
        OutputDebugStringA("TLCDThumbnail::LoadFromStream failed");
    }
}

void TLCDThumbnail::ApplyDisplayColour(COLORREF colour) {
    if (!bitmap_) return;
    // GDI may still hold batched drawing; it must reach the section before the pixels are changed
    // directly.
    GdiFlush();
    kvt::ApplyDisplayColour(View(), colour);
}

HBITMAP TLCDThumbnail::FitTo(int width, int height) {
    if (!bitmap_) return nullptr;
    const bool fitted = kvt::FitTo({GetWidth(), GetHeight()}, {width, height},
                                   [this](kvt::Size size) { return ScaleTo(size.Width, size.Height); });
    return fitted ? bitmap_.get() : nullptr;
}

bool TLCDThumbnail::ScaleTo(int width, int height) {
    if (!bitmap_) return false;
    // This view points into the current section, which has to stay alive until BoxResample has
    // read it; only Keep replaces it.
    const kvt::PictureView source = View();
    const kvt::Size target = {width, height};
    if (!kvt::ScaleApplies(source, target)) return false;
    int32_t rowOrder = 0;
    size_t stride = 0, bytes = 0;
    if (!kvt::ReducedLayout(source, target, &rowOrder, &stride, &bytes)) return false;

    BITMAPINFOHEADER header = {};
    // A bare info header is enough: 24 and 32 bits with BI_RGB need neither colour table nor
    // masks.
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = rowOrder;
    header.biPlanes = 1;
    header.biBitCount = source.BitCount;
    header.biCompression = BI_RGB;
    header.biSizeImage = static_cast<DWORD>(bytes);
    kv::UniqueDC dc(CreateCompatibleDC(nullptr));
    if (!dc) return false;
    void* bits = nullptr;
    kv::UniqueBitmap copy(
        CreateDIBSection(dc.get(), reinterpret_cast<const BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!copy || bits == nullptr) return false;
    // The reduction is written straight into the new section.
    if (!kvt::BoxResample(source, target, static_cast<uint8_t*>(bits), stride)) return false;
    return Keep(std::move(copy), bits, rowOrder);
}

void TLCDThumbnail::Clear() {
    bitmap_.reset();
    info_ = {};
    rowOrder_ = 0;
    stride_ = 0;
}

uint8_t* TLCDThumbnail::Create(const kvt::PictureHeaders& headers) {
    Clear();
    kv::UniqueDC dc(CreateCompatibleDC(nullptr));
    if (!dc) return nullptr;
    void* bits = nullptr;
    kv::UniqueBitmap section(CreateDIBSection(dc.get(), reinterpret_cast<const BITMAPINFO*>(headers.Info),
                                              DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!section || bits == nullptr) return nullptr;
    if (!Keep(std::move(section), bits, headers.Height)) return nullptr;
    // The section must hold the reader's pixel bytes in full.
    size_t bytes = 0;
    if (!kvt::DibBytes(info_.bmWidth, info_.bmHeight, info_.bmBitsPixel, &bytes) || bytes < headers.PixelBytes) {
        Clear();
        return nullptr;
    }
    return static_cast<uint8_t*>(bits);
}

// Takes ownership of the section. The members are set only after both checks, so a failure leaves
// the earlier picture in place and the new bitmap is released with the parameter. rowOrder is
// stored separately because View needs the signed height.
bool TLCDThumbnail::Keep(kv::UniqueBitmap bitmap, void* bits, int rowOrder) {
    BITMAP info = {};
    size_t stride = 0;
    if (GetObjectA(bitmap.get(), sizeof info, &info) != sizeof info || info.bmBits != bits) return false;
    if (!kvt::DibStride(info.bmWidth, info.bmBitsPixel, &stride)) return false;
    bitmap_ = std::move(bitmap);
    info_ = info;
    rowOrder_ = rowOrder;
    stride_ = stride;
    return true;
}

kvt::PictureView TLCDThumbnail::View() const noexcept {
    return {static_cast<uint8_t*>(info_.bmBits), info_.bmWidth, rowOrder_, info_.bmBitsPixel, stride_};
}

}  // namespace kvthumb
