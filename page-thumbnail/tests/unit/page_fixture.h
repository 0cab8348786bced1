// Writes page files for the tests: a 64-byte header from the given fields,
// the data blocks, and a BMP block built from a small description.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace kvt_test {

inline void Put(std::vector<uint8_t>& out, size_t offset, const void* value, size_t n) {
    if (n == 0) return;
    if (out.size() < offset + n) out.resize(offset + n);
    std::memcpy(out.data() + offset, value, n);
}
template <class T>
void PutValue(std::vector<uint8_t>& out, size_t offset, T value) {
    Put(out, offset, &value, sizeof value);
}

inline size_t TestStride(int32_t width, uint16_t bits) {
    return ((static_cast<uint64_t>(width) * bits + 31) & ~uint64_t{31}) / 8;
}

// A BMP block. Pixels are a pattern unless given; sizeImage is stride ×
// |height| unless given; pixelBytes (how many pixel bytes the block holds)
// is sizeImage unless given.
struct BmpSpec {
    int32_t Width = 4;
    int32_t Height = 2;
    uint16_t Bits = 24;
    uint16_t Planes = 1;
    uint32_t InfoSize = 40;
    uint32_t Compression = 0;
    uint32_t ClrUsed = 0;
    std::optional<uint32_t> SizeImage;
    std::optional<size_t> PixelBytes;
    std::vector<uint8_t> Pixels;
    uint16_t Type = 0x4D42;
    std::vector<uint8_t> InfoTail;  // bytes 40 and up of a larger info header
};

inline size_t NaturalBytes(const BmpSpec& b) {
    return TestStride(b.Width, b.Bits) * static_cast<size_t>(b.Height < 0 ? -int64_t{b.Height} : b.Height);
}

inline std::vector<uint8_t> PatternPixels(size_t n) {
    std::vector<uint8_t> p(n);
    for (size_t i = 0; i < n; ++i)
        p[i] = static_cast<uint8_t>(i * 7 + 3);
    return p;
}

inline std::vector<uint8_t> WriteBmp(const BmpSpec& b) {
    std::vector<uint8_t> out;
    PutValue<uint16_t>(out, 0, b.Type);
    PutValue<uint32_t>(out, 2, 0);
    PutValue<uint32_t>(out, 6, 0);
    PutValue<uint32_t>(out, 10, 14 + b.InfoSize);
    const size_t info = 14;
    PutValue<uint32_t>(out, info, b.InfoSize);
    std::vector<uint8_t> header(40, 0);
    PutValue<int32_t>(header, 4, b.Width);
    PutValue<int32_t>(header, 8, b.Height);
    PutValue<uint16_t>(header, 12, b.Planes);
    PutValue<uint16_t>(header, 14, b.Bits);
    PutValue<uint32_t>(header, 16, b.Compression);
    const uint32_t sizeImage = b.SizeImage ? *b.SizeImage : static_cast<uint32_t>(NaturalBytes(b));
    PutValue<uint32_t>(header, 20, sizeImage);
    PutValue<uint32_t>(header, 32, b.ClrUsed);
    header.insert(header.end(), b.InfoTail.begin(), b.InfoTail.end());
    const uint32_t infoSize = b.InfoSize == 12 ? 40 : b.InfoSize;
    header.resize(infoSize < 4 ? 4 : std::min<size_t>(infoSize, 200), 0);  // a huge size: 200 bytes written
    // The info header's own bytes behind biSize.
    for (size_t i = 4; i < header.size(); ++i)
        out.push_back(header[i]);
    const size_t pixelBytes = b.PixelBytes ? *b.PixelBytes : sizeImage;
    std::vector<uint8_t> pixels = b.Pixels.empty() ? PatternPixels(pixelBytes) : b.Pixels;
    pixels.resize(pixelBytes, 0);
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

struct PageSpec {
    char Magic[5] = "LCD2";
    uint32_t Version = 202;
    uint16_t HeaderSize = 64;
    uint32_t PageDataSize = 0;
    uint16_t Extra1Size = 0;
    uint16_t Extra2Size = 0;
    uint32_t Colour = 0;
    uint64_t Value28 = 0x2828282828282828;
    std::optional<uint32_t> BitmapSize;  // the BMP block's length unless given
    std::optional<bool> WriteExtras;     // the extra blocks are in the file from version 201 unless given
    std::optional<BmpSpec> Bmp;
    std::optional<size_t> FileSize;  // the file cut to this length
};

inline std::vector<uint8_t> WritePage(const PageSpec& p) {
    std::vector<uint8_t> out(64, 0);
    std::memcpy(out.data(), p.Magic, 4);
    PutValue<uint32_t>(out, 0x04, p.Version);
    PutValue<uint16_t>(out, 0x08, p.HeaderSize);
    PutValue<uint32_t>(out, 0x0C, 0x0C0C0C0C);
    PutValue<uint32_t>(out, 0x10, 0x10101010);
    PutValue<uint8_t>(out, 0x14, 0x14);
    const std::vector<uint8_t> bmp = p.Bmp ? WriteBmp(*p.Bmp) : std::vector<uint8_t>();
    PutValue<uint32_t>(out, 0x18, p.BitmapSize ? *p.BitmapSize : static_cast<uint32_t>(bmp.size()));
    PutValue<uint32_t>(out, 0x1C, 0x1C1C1C1C);
    PutValue<uint32_t>(out, 0x20, p.PageDataSize);
    PutValue<uint64_t>(out, 0x28, p.Value28);
    PutValue<uint16_t>(out, 0x30, p.Extra1Size);
    PutValue<uint16_t>(out, 0x32, p.Extra2Size);
    PutValue<uint32_t>(out, 0x34, p.Colour);
    PutValue<uint32_t>(out, 0x38, 0x38383838);
    out.resize(p.HeaderSize > 64 ? p.HeaderSize : 64, 0xEE);
    // Blocks from HeaderSize on; below 64 the first one lies over the header's last bytes.
    size_t pos = p.HeaderSize;
    const size_t limit = p.FileSize ? *p.FileSize : SIZE_MAX;
    const auto block = [&](size_t n, uint8_t fill) {
        const size_t written = pos >= limit ? 0 : std::min(n, limit - pos);
        const std::vector<uint8_t> bytes(written, fill);
        Put(out, pos, bytes.data(), written);
        pos += n;
    };
    block(p.PageDataSize, 0xD0);
    const bool extras = p.WriteExtras ? *p.WriteExtras : p.Version >= 201;
    if (extras) {
        block(p.Extra1Size, 0xE1);
        block(p.Extra2Size, 0xE2);
    }
    if (pos < limit) Put(out, pos, bmp.data(), std::min(bmp.size(), limit - pos));
    if (p.FileSize) out.resize(*p.FileSize);
    return out;
}

}  // namespace kvt_test
