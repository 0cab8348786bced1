// The page file (.lcd) as this reader takes it: the 64-byte header and its
// version rules, the three opaque data blocks and the embedded BMP block.
// Portable: no windows.h. The file comes through a ByteSource (an IStream on
// Windows, memory in the tests); the picture goes to a PictureStore (a DIB
// section on Windows, memory in the tests).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kvt {

constexpr uint32_t DEFAULT_DISPLAY_COLOUR = 0x00D03E3E;  // COLORREF: red 62, green 62, blue 208
constexpr uint32_t PAGE_HEADER_SIZE = 64;
constexpr int32_t MAX_PICTURE_SIDE = 16384;
constexpr size_t MAX_PICTURE_BYTES = size_t{256} << 20;
constexpr uint32_t PICTURE_INFO_MIN = 40;   // BITMAPINFOHEADER
constexpr uint32_t PICTURE_INFO_MAX = 124;  // BITMAPV5HEADER
constexpr uint32_t PICTURE_INFO_CORE = 12;  // BITMAPCOREHEADER, read as 40 bytes

// A readable, seekable source of bytes.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // The whole length of the source; false when it cannot be told.
    virtual bool Length(uint64_t* length) = 0;
    // Moves to an absolute offset; false when the source refuses.
    virtual bool Seek(uint64_t offset) = 0;
    // Copies up to n bytes from the current position and moves past them.
    // Returns the count copied; fewer than n means the source has ended (or
    // failed), and the reader asks nothing more for that buffer.
    virtual size_t Read(void* buffer, size_t n) = 0;
};

// A ByteSource over bytes in memory (not owned).
class MemorySource final : public ByteSource {
public:
    MemorySource(const void* data, size_t size) : data_(static_cast<const uint8_t*>(data)), size_(size) {}
    bool Length(uint64_t* length) override;
    bool Seek(uint64_t offset) override;
    size_t Read(void* buffer, size_t n) override;

private:
    const uint8_t* data_;
    size_t size_;
    uint64_t pos_ = 0;
};

// The first 64 bytes of a page file, little-endian, in file order.
struct LCDPageHeader {
    char Magic[4];  // "LCD2" or "LCDP"
    uint32_t PageVersion;
    uint16_t HeaderSize;  // file offset of the first block
    uint16_t Unused0A;
    uint32_t HeaderValue0C;
    uint32_t HeaderValue10;
    uint8_t HeaderByte14;
    uint8_t Unused15[3];
    uint32_t BitmapSize;  // length of the BMP block; 0 = no picture
    uint32_t HeaderValue1C;
    uint32_t PageDataSize;
    uint32_t Unused24;
    uint64_t HeaderValue28;
    uint16_t Extra1Size;
    uint16_t Extra2Size;
    uint32_t DisplayColour;  // COLORREF
    uint32_t Value38;
    uint32_t Unused3C;
};
static_assert(sizeof(LCDPageHeader) == PAGE_HEADER_SIZE, "the header is 64 bytes");

enum class HeaderCheck {
    Accepted,
    NoSize,      // the source cannot tell its length
    TooShort,    // shorter than 64 bytes
    BadMagic,    // neither "LCD2" nor "LCDP"
    BadVersion,  // "LCDP" other than version 100
    BadEnd,      // end offset 0, or 2^31 and more
    PastEnd,     // the blocks run past the end of the source
};

struct HeaderResult {
    HeaderCheck Check;
    uint64_t EndOffset;  // header size plus every block present, summed in 64 bits
};

// Reads the header from offset 0 of src into *header (zeroed first) and
// applies the version rules to the record: "LCDP" (version 100 only) has no
// HeaderValue28, extra blocks or display colour; "LCD2" below 201 has no
// extra blocks, below 202 no display colour and no value at 0x38. The high
// byte of DisplayColour is always cleared. Accepted when the end offset is
// above 0, below 2^31, and within the source.
HeaderResult ReadHeader(ByteSource& src, LCDPageHeader* header);

// Version 201 and up: the page's picture is tinted.
inline bool HasDisplayColour(uint32_t pageVersion) { return pageVersion >= 201; }
// The tint of a page: its display colour, or the default one when that is 0.
inline uint32_t TintColour(uint32_t displayColour) {
    displayColour &= 0x00FFFFFF;
    return displayColour != 0 ? displayColour : DEFAULT_DISPLAY_COLOUR;
}

// BITMAPFILEHEADER, 14 bytes.
#pragma pack(push, 2)
struct BitmapFileHeader {
    uint16_t bfType;  // "BM"
    uint32_t bfSize;
    uint16_t bfReserved1;
    uint16_t bfReserved2;
    uint32_t bfOffBits;
};
#pragma pack(pop)
static_assert(sizeof(BitmapFileHeader) == 14, "BITMAPFILEHEADER is 14 bytes");
constexpr uint16_t BITMAP_FILE_TYPE = 0x4D42;

// BITMAPINFOHEADER, 40 bytes.
struct BitmapInfoHeader {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;  // negative: rows top-down
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};
static_assert(sizeof(BitmapInfoHeader) == 40, "BITMAPINFOHEADER is 40 bytes");

// The fields of BITMAPV4HEADER and BITMAPV5HEADER behind the first 40 bytes.
struct BitmapV5Fields {
    uint32_t RedMask;  // offset 40
    uint32_t GreenMask;
    uint32_t BlueMask;
    uint32_t AlphaMask;
    uint32_t CSType;       // offset 56
    int32_t Endpoints[9];  // CIEXYZTRIPLE
    uint32_t GammaRed;     // offset 96
    uint32_t GammaGreen;
    uint32_t GammaBlue;    // V4 ends at 108
    uint32_t Intent;       // offset 108
    uint32_t ProfileData;  // offset 112
    uint32_t ProfileSize;
    uint32_t Reserved;  // V5 ends at 124
};
static_assert(sizeof(BitmapInfoHeader) + sizeof(BitmapV5Fields) == PICTURE_INFO_MAX, "BITMAPV5HEADER is 124 bytes");
constexpr uint32_t BITMAP_INFO_V4 = 108;
constexpr uint32_t LCS_SRGB = 0x73524742;  // 'sRGB'
constexpr uint32_t COMPRESSION_RGB = 0;
constexpr uint32_t COMPRESSION_BITFIELDS = 3;

// The BMP block's headers as checked: Info is the BITMAPINFO handed to the
// platform (info header of InfoSize bytes, then zeroed room for three masks
// and a 256-entry colour table).
struct PictureHeaders {
    alignas(8) uint8_t Info[PICTURE_INFO_MAX + 12 + 1024];
    uint32_t InfoSize;  // biSize as used: 40 to 124
    int32_t Width;      // 1 to 16384
    int32_t Height;     // -16384 to 16384, not 0; negative: rows top-down
    uint16_t BitCount;  // 1, 4, 8, 16, 24 or 32
    size_t Stride;      // bytes per row, a multiple of 4
    size_t PixelBytes;  // Stride × |Height|, at most 256 MiB
    size_t ImageBytes;  // biSizeImage as read: at most PixelBytes, PixelBytes when 0

    const BitmapInfoHeader& Header() const { return *reinterpret_cast<const BitmapInfoHeader*>(Info); }
};

// Reads BITMAPFILEHEADER and the info header at the current position of src
// and checks them: "BM"; biSize 12 read as 40, 40 to 124 accepted, others
// refused; the whole info header read (a short read refuses); biPlanes 1;
// 1, 4, 8, 16, 24 or 32 bits per pixel, uncompressed or bit fields; width 1
// to 16384, height not 0 and |height| up to 16384, pixel bytes up to 256 MiB.
// The copy in Info is normalised: biClrUsed 0 (the colour table is the zeroed
// room), biSizeImage cut to PixelBytes (PixelBytes when 0), the V4/V5
// colour space sRGB with no endpoints, gamma or profile.
bool ReadPictureHeaders(ByteSource& src, PictureHeaders* out);

// Reads ImageBytes pixel bytes from src into pixels (PixelBytes long); what
// the source does not deliver, and everything after ImageBytes, is zero.
void ReadPicturePixels(ByteSource& src, const PictureHeaders& headers, uint8_t* pixels);

// Where a page's picture is kept.
class PictureStore {
public:
    virtual ~PictureStore() = default;
    // Drops the picture held, if any.
    virtual void Clear() = 0;
    // Makes the new picture from headers.Info and returns its pixel memory,
    // PixelBytes long, or null when it cannot be made (the store then holds
    // none). The reader fills every byte of it.
    virtual uint8_t* Create(const PictureHeaders& headers) = 0;
};

// What a page image keeps of a loaded page besides its picture.
struct PageData {
    uint32_t HeaderValue0C = 0;
    uint32_t HeaderValue10 = 0;
    uint8_t HeaderByte14 = 0;
    uint32_t HeaderValue1C = 0;
    uint32_t PageVersion = 0;  // 0 after a failed load
    uint32_t DisplayColour = 0;
    std::vector<uint8_t> PageDataBlock;  // empty: none
    std::vector<uint8_t> ExtraBlock1;
    std::vector<uint8_t> ExtraBlock2;
    uint64_t HeaderValue28 = 0;
};

// Loads a page: clears the four header copies and the picture, reads and
// checks the header, copies its values, reads the blocks present from
// HeaderSize on (each replacing the earlier one), and, when BitmapSize is not
// 0, the picture into store. Returns false when the header is refused or a
// block cannot be allocated (PageVersion is then 0); a bad or missing picture
// does not fail the load. *check, when given, receives the header's verdict.
bool LoadPage(ByteSource& src, PageData* page, PictureStore& store, HeaderCheck* check = nullptr);

// Reads the BMP block at the current position of src into store: true when
// a picture was made.
bool ReadPicture(ByteSource& src, PictureStore& store);

}  // namespace kvt
