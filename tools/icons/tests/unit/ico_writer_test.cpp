/*
 * Checks the icon writer by decoding its output with a separate reader and comparing the result
 * with the input. ReadIco tests the file layout as it walks the directory and image blocks, and
 * returns the images for a pixel comparison. The round trip covers both bit depths and the 256
 * size, the refusal test expects exceptions for bad input, and the last test examines the drawn
 * pictures by their alpha alone.
 */
#include "tools/icons/ico_writer.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "tools/icons/pictures.h"

namespace {

// Little-endian reads. The bounds-checked at() throws on a truncated file, so the test fails
// instead of reading past the end.
uint32_t Get16(const std::vector<uint8_t>& b, std::size_t at) { return b.at(at) | (b.at(at + 1) << 8); }
uint32_t Get32(const std::vector<uint8_t>& b, std::size_t at) { return Get16(b, at) | (Get16(b, at + 2) << 16); }

// Reads a written file back the way the icon loader does: directory entry,
// DIB header, palette, colour rows bottom-up, then the AND mask.
std::vector<kvicon::IconImage> ReadIco(const std::vector<uint8_t>& f) {
    EXPECT_EQ(0u, Get16(f, 0));
    EXPECT_EQ(1u, Get16(f, 2));
    std::vector<kvicon::IconImage> out;
    // Image blocks must follow the directory without gaps: with five images the first one starts
    // at 6 + 16 * 5 = 86.
    std::size_t expectedOffset = 6 + 16 * Get16(f, 4);
    for (uint32_t i = 0; i < Get16(f, 4); ++i) {
        const std::size_t e = 6 + 16 * i;
        kvicon::IconImage img;
        img.Size = f.at(e) == 0 ? 256 : f.at(e);
        EXPECT_EQ(f.at(e), f.at(e + 1));
        EXPECT_EQ(0, f.at(e + 2));
        EXPECT_EQ(1u, Get16(f, e + 4));
        img.BitCount = static_cast<int>(Get16(f, e + 6));
        const std::size_t bytes = Get32(f, e + 8), at = Get32(f, e + 12);
        EXPECT_EQ(expectedOffset, at);
        expectedOffset += bytes;
        EXPECT_LE(at + bytes, f.size());

        const int n = img.Size;
        EXPECT_EQ(40u, Get32(f, at));
        EXPECT_EQ(static_cast<uint32_t>(n), Get32(f, at + 4));
        // The header height counts the colour rows and the mask rows together, hence twice the
        // image height.
        EXPECT_EQ(static_cast<uint32_t>(2 * n), Get32(f, at + 8));
        EXPECT_EQ(static_cast<uint32_t>(img.BitCount), Get16(f, at + 14));
        const std::size_t palette = img.BitCount == 8 ? 256 : 0;
        const std::size_t bits = at + 40 + 4 * palette;
        // Both strides include row padding to four bytes. A 5-pixel image at 8 bits has 8-byte
        // colour rows and 4-byte mask rows, so its block is 40 + 1024 + 12 * 5 = 1124 bytes.
        const std::size_t xs = kvicon::DibStride(n, img.BitCount), as = kvicon::DibStride(n, 1);
        EXPECT_EQ(bytes, 40 + 4 * palette + (xs + as) * n);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const std::size_t row = static_cast<std::size_t>(n - 1 - y);
                // The leftmost pixel is the highest bit of a mask byte: x = 10 tests 0x20 in byte
                // 1 of the row.
                const bool masked = f.at(bits + xs * n + as * row + x / 8) & (0x80 >> (x % 8));
                uint32_t rgb = img.BitCount == 8 ? Get32(f, at + 40 + 4 * f.at(bits + xs * row + x))
                                                 : Get32(f, bits + xs * row + 4 * x);
                if (masked) {
                    EXPECT_EQ(0u, rgb) << "masked pixels are black";
                    img.Pixels.push_back(0);
                } else {
                    // Palette entries carry no alpha, so an unmasked 8-bit pixel is made opaque
                    // here.
                    img.Pixels.push_back(img.BitCount == 8 ? (0xFF000000 | rgb) : rgb);
                }
            }
        out.push_back(img);
    }
    // Nothing may follow the last image.
    EXPECT_EQ(expectedOffset, f.size());
    return out;
}

TEST(IcoWriter, ImagesReadBackPixelForPixel) {
    // Odd sizes pad every colour and mask row; 256 is written as 0 in the directory.
    std::vector<kvicon::IconImage> images;
    for (auto [size, bits] : {std::pair{5, 8}, {16, 32}, {16, 8}, {33, 32}, {256, 8}}) {
        kvicon::IconImage img;
        img.Size = size;
        img.BitCount = bits;
        for (int i = 0; i < size * size; ++i) {
            const uint32_t colours[] = {0, 0xFF102030, 0xFFFFFFFF, 0x80A0B0C0, 0xFF000000};
            // The i / size term shifts the pattern by one colour per row. Without it all rows of
            // the 5-pixel image would be equal, and a wrong row order would go unnoticed.
            img.Pixels.push_back(colours[(i * 7 + i / size) % 5]);
        }
        images.push_back(img);
    }
    const std::vector<kvicon::IconImage> back = ReadIco(kvicon::WriteIco(images));
    // Must be an ASSERT, since the loop below indexes back by the positions of images.
    ASSERT_EQ(images.size(), back.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        EXPECT_EQ(images[i].Size, back[i].Size);
        EXPECT_EQ(images[i].BitCount, back[i].BitCount);
        std::vector<uint32_t> want = images[i].Pixels;
        // 0x80A0B0C0 is expected back as 0xFFA0B0C0, while 0 stays fully transparent.
        if (images[i].BitCount == 8)  // 8 bits keep no partial alpha
            for (uint32_t& p : want)
                if (p >> 24) p |= 0xFF000000;
        EXPECT_EQ(want, back[i].Pixels) << "image " << i;
    }
}

TEST(IcoWriter, RefusesWhatDoesNotFit) {
    kvicon::IconImage many;
    // 17 is the smallest square with more pixels than the 256 entries of a palette.
    many.Size = 17;
    many.BitCount = 8;
    for (uint32_t i = 0; i < 17 * 17; ++i)
        many.Pixels.push_back(0xFF000000 | i);  // 289 colours
    EXPECT_THROW(kvicon::WriteIco({many}), std::invalid_argument);

    kvicon::IconImage img;
    img.Size = 4;
    // The pixel count is right here, so only the bit depth can cause the refusal.
    img.BitCount = 24;
    img.Pixels.assign(16, 0xFF000000);
    EXPECT_THROW(kvicon::WriteIco({img}), std::invalid_argument);
    img.BitCount = 32;
    img.Pixels.resize(15);
    EXPECT_THROW(kvicon::WriteIco({img}), std::invalid_argument);
    img.Size = 257;
    EXPECT_THROW(kvicon::WriteIco({img}), std::invalid_argument);
    EXPECT_THROW(kvicon::WriteIco({}), std::invalid_argument);
}

TEST(IcoWriter, PicturesHaveShapeAndTransparency) {
    for (const char* name : {"system", "player", "page"}) {
        std::vector<uint32_t> px;
        ASSERT_TRUE(kvicon::DrawPicture(name, 16, &px)) << name;
        std::size_t clear = 0;
        for (uint32_t p : px)
            clear += (p >> 24) == 0;
        EXPECT_GT(clear, 0u) << name;
        EXPECT_LT(clear, px.size() / 2) << name;
        EXPECT_EQ(0u, px[0]) << name << ": corner is transparent";
    }
    std::vector<uint32_t> px;
    EXPECT_FALSE(kvicon::DrawPicture("nothing", 16, &px));
}

}  // namespace
