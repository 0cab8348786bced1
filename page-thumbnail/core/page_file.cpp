/*
 * Loads a page from a seekable byte source and passes its embedded BMP to a picture store.
 * LoadPage drives the rest: ReadHeader validates the fixed record, then the data blocks and the
 * BMP are read one after another from a single moving position. Nothing seeks again after the jump
 * to HeaderSize, so the order of the reads is the file layout. Picture headers are checked and
 * bounded before the store is asked for memory, and the pixels come last.
 */
#include "page-thumbnail/core/page_file.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "page-thumbnail/core/picture.h"

namespace kvt {

bool MemorySource::Length(uint64_t* length) {
    *length = size_;
    return true;
}

// Accepts an offset past the end too; the next Read then returns 0.
bool MemorySource::Seek(uint64_t offset) {
    pos_ = offset;
    return true;
}

size_t MemorySource::Read(void* buffer, size_t n) {
    // Testing this first keeps size_ - pos_ from wrapping round in unsigned arithmetic.
    if (pos_ >= size_) return 0;
    const size_t count = std::min<uint64_t>(n, size_ - pos_);
    std::memcpy(buffer, data_ + pos_, count);
    pos_ += count;
    return count;
}

HeaderResult ReadHeader(ByteSource& src, LCDPageHeader* header) {
    std::memset(header, 0, sizeof *header);
    uint64_t size = 0;
    if (!src.Length(&size)) return {HeaderCheck::NoSize, 0};
    if (size < PAGE_HEADER_SIZE) return {HeaderCheck::TooShort, 0};
    if (!src.Seek(0) || src.Read(header, sizeof *header) != sizeof *header) {
        std::memset(header, 0, sizeof *header);
        return {HeaderCheck::TooShort, 0};
    }
    header->DisplayColour &= 0x00FFFFFF;
    uint64_t end = uint64_t{header->HeaderSize} + header->BitmapSize + header->PageDataSize;
    if (std::memcmp(header->Magic, "LCDP", 4) == 0) {
        header->HeaderValue28 = 0;
        header->Extra1Size = 0;
        header->Extra2Size = 0;
        header->DisplayColour = 0;
        header->Value38 = 0;
        if (header->PageVersion != 100) return {HeaderCheck::BadVersion, 0};
    } else if (std::memcmp(header->Magic, "LCD2", 4) == 0) {
        // The two extra sizes count towards the end only from 201 on. With a header of 64, a BMP
        // of 1000, page data of 200 and extras of 10 and 6, end is 1280, and a source of 1279
        // bytes gives PastEnd.
        if (header->PageVersion >= 201) {
            end += uint64_t{header->Extra1Size} + header->Extra2Size;
        } else {
            header->Extra1Size = 0;
            header->Extra2Size = 0;
        }
        // Version 201 is still tinted: with the field forced to 0 here, TintColour falls back to
        // the default colour.
        if (header->PageVersion < 202) {
            header->DisplayColour = 0;
            header->Value38 = 0;
        }
    } else {
        return {HeaderCheck::BadMagic, 0};
    }
    if (end == 0 || end > 0x7FFFFFFF) return {HeaderCheck::BadEnd, end};
    if (end > size) return {HeaderCheck::PastEnd, end};
    return {HeaderCheck::Accepted, end};
}

namespace {

bool ReadExact(ByteSource& src, void* buffer, size_t n) { return src.Read(buffer, n) == n; }

bool SupportedBitCount(uint16_t bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

}  // namespace

bool ReadPictureHeaders(ByteSource& src, PictureHeaders* out) {
    std::memset(out, 0, sizeof *out);
    BitmapFileHeader file = {};
    if (!ReadExact(src, &file, sizeof file) || file.bfType != BITMAP_FILE_TYPE) return false;
    uint32_t infoSize = 0;
    if (!ReadExact(src, &infoSize, sizeof infoSize)) return false;
    if (infoSize == PICTURE_INFO_CORE) infoSize = PICTURE_INFO_MIN;
    if (infoSize < PICTURE_INFO_MIN || infoSize > PICTURE_INFO_MAX) return false;
    // Info gets the size as used, so a 12 in the file becomes 40 here and the next read fetches
    // the 36 bytes that complete it.
    std::memcpy(out->Info, &infoSize, sizeof infoSize);
    if (!ReadExact(src, out->Info + sizeof infoSize, infoSize - sizeof infoSize)) return false;

    BitmapInfoHeader h;
    std::memcpy(&h, out->Info, sizeof h);
    if (h.biPlanes != 1 || !SupportedBitCount(h.biBitCount)) return false;
    if (h.biCompression != COMPRESSION_RGB && h.biCompression != COMPRESSION_BITFIELDS) return false;
    if (h.biWidth <= 0 || h.biWidth > MAX_PICTURE_SIDE) return false;
    if (h.biHeight == 0 || h.biHeight < -MAX_PICTURE_SIDE || h.biHeight > MAX_PICTURE_SIDE) return false;
    size_t stride = 0;
    size_t pixelBytes = 0;
    if (!DibStride(h.biWidth, h.biBitCount, &stride) || !DibBytes(h.biWidth, h.biHeight, h.biBitCount, &pixelBytes))
        return false;
    // This cap also means the cast of pixelBytes to 32 bits below loses nothing.
    if (pixelBytes > MAX_PICTURE_BYTES) return false;

    h.biClrUsed = 0;
    if (h.biSizeImage == 0 || h.biSizeImage > pixelBytes) h.biSizeImage = static_cast<uint32_t>(pixelBytes);
    std::memcpy(out->Info, &h, sizeof h);
    if (infoSize >= BITMAP_INFO_V4) {
        BitmapV5Fields v = {};
        // v is filled only as far as the header goes: 68 bytes for a V4 header of 108, 84 for a V5
        // one of 124. The same count is copied back, so the fields a V4 header lacks do not spill
        // into the zeroed room behind it.
        std::memcpy(&v, out->Info + sizeof h, infoSize - sizeof h);
        v.CSType = LCS_SRGB;
        std::memset(v.Endpoints, 0, sizeof v.Endpoints);
        v.GammaRed = v.GammaGreen = v.GammaBlue = 0;
        v.ProfileData = v.ProfileSize = v.Reserved = 0;
        std::memcpy(out->Info + sizeof h, &v, infoSize - sizeof h);
    }

    out->InfoSize = infoSize;
    out->Width = h.biWidth;
    out->Height = h.biHeight;
    out->BitCount = h.biBitCount;
    out->Stride = stride;
    out->PixelBytes = pixelBytes;
    out->ImageBytes = h.biSizeImage;
    return true;
}

void ReadPicturePixels(ByteSource& src, const PictureHeaders& headers, uint8_t* pixels) {
    const size_t got = src.Read(pixels, headers.ImageBytes);
    // The clamp covers a source that reports more than was asked for. ImageBytes is at most
    // PixelBytes, so the subtraction below cannot wrap.
    const size_t filled = std::min(got, headers.ImageBytes);
    std::memset(pixels + filled, 0, headers.PixelBytes - filled);
}

bool ReadPicture(ByteSource& src, PictureStore& store) {
    PictureHeaders headers;
    if (!ReadPictureHeaders(src, &headers)) return false;
    uint8_t* pixels = store.Create(headers);
    if (pixels == nullptr) return false;
    ReadPicturePixels(src, headers, pixels);
    return true;
}

namespace {

// Replaces block with length bytes from src; bytes the source does not
// deliver are zero.
void ReadBlock(ByteSource& src, std::vector<uint8_t>* block, uint32_t length) {
    // Emptying first lets the old memory go before the new is allocated, and makes resize zero
    // every byte, which is what a short read leaves behind.
    block->clear();
    block->shrink_to_fit();
    if (length == 0) return;
    block->resize(length);
    src.Read(block->data(), length);
}

}  // namespace

bool LoadPage(ByteSource& src, PageData* page, PictureStore& store, HeaderCheck* check) {
    page->HeaderValue0C = 0;
    page->HeaderValue10 = 0;
    page->HeaderByte14 = 0;
    page->HeaderValue1C = 0;
    store.Clear();
    LCDPageHeader header;
    const HeaderResult result = ReadHeader(src, &header);
    if (check != nullptr) *check = result.Check;
    // A refused header leaves the data blocks, HeaderValue28 and DisplayColour as an earlier load
    // set them; PageVersion 0 marks the page as not loaded.
    if (result.Check != HeaderCheck::Accepted) {
        page->PageVersion = 0;
        return false;
    }
    page->HeaderValue0C = header.HeaderValue0C;
    page->HeaderValue10 = header.HeaderValue10;
    page->HeaderByte14 = header.HeaderByte14;
    page->HeaderValue1C = header.HeaderValue1C;
    page->HeaderValue28 = header.HeaderValue28;
    page->PageVersion = header.PageVersion;
    page->DisplayColour = header.DisplayColour;
    try {
        if (!src.Seek(header.HeaderSize)) {
            page->PageVersion = 0;
            return false;
        }
        // With HeaderSize 64 and sizes 200, 10 and 6 the blocks start at 64, 264 and 274, and the
        // BMP at 280, where ReadPicture takes over.
        ReadBlock(src, &page->PageDataBlock, header.PageDataSize);
        ReadBlock(src, &page->ExtraBlock1, header.Extra1Size);
        ReadBlock(src, &page->ExtraBlock2, header.Extra2Size);
    } catch (const std::bad_alloc&) {
        page->PageVersion = 0;
        return false;
    }
    // The result is ignored, so after a refused picture the store stays empty and the load still
    // succeeds.
    if (header.BitmapSize != 0) ReadPicture(src, store);
    return true;
}

}  // namespace kvt
