// TLCDThumbnail, the page image: a page file loaded from a stream or a path,
// its header values and blocks, and its picture as a DIB section that can be
// tinted and fitted into a box.
#pragma once
#include <windows.h>
#include <objidl.h>

#include "common/handle.h"
#include "page-thumbnail/core/page_file.h"
#include "page-thumbnail/core/picture.h"

namespace kvthumb {

// The page file's bytes through an IStream (not owned).
class StreamSource final : public kvt::ByteSource {
public:
    explicit StreamSource(IStream* stream) noexcept : stream_(stream) {}
    bool Length(uint64_t* length) override;
    bool Seek(uint64_t offset) override;
    size_t Read(void* buffer, size_t n) override;

private:
    IStream* stream_;
};

class TLCDThumbnail final : private kvt::PictureStore {
public:
    TLCDThumbnail() = default;
    TLCDThumbnail(const TLCDThumbnail&) = delete;
    TLCDThumbnail& operator=(const TLCDThumbnail&) = delete;

    // Opens the file read-only and loads it; a file that cannot be opened
    // leaves the page image as it was.
    void LoadFromFile(const wchar_t* path);
    // Every load starts from an empty picture.
    void LoadFromStream(IStream* stream);

    HBITMAP GetBitmap() const noexcept { return bitmap_.get(); }
    int GetWidth() const noexcept { return info_.bmWidth; }
    int GetHeight() const noexcept { return info_.bmHeight; }
    bool HasDisplayColour() const noexcept { return kvt::HasDisplayColour(page_.PageVersion); }
    COLORREF DisplayColour() const noexcept { return page_.DisplayColour; }

    // Every pixel becomes pixel OR colour.
    void ApplyDisplayColour(COLORREF colour);
    // Reduces the picture to the largest size with its aspect ratio inside the
    // box, in 15 % steps, never enlarging; the picture, or none without one.
    HBITMAP FitTo(int width, int height);
    // Replaces the picture by a reduced copy; false when there is nothing to do
    // or the copy cannot be made.
    bool ScaleTo(int width, int height);

private:
    void Clear() override;
    uint8_t* Create(const kvt::PictureHeaders& headers) override;
    bool Keep(kv::UniqueBitmap bitmap, void* bits, int height);
    kvt::PictureView View() const noexcept;

    kvt::PageData page_;
    kv::UniqueBitmap bitmap_;
    BITMAP info_ = {};      // all zero without a picture
    int32_t rowOrder_ = 0;  // the picture's signed height: negative for rows top-down
    size_t stride_ = 0;     // bytes per row of the section
};

}  // namespace kvthumb
