/*
 * Serialises square ARGB images into one icon file held in memory. WriteIco checks each image
 * before ImageBytes encodes it, so the encoder indexes pixels and picks between its two depths
 * without checks of its own. The bodies are built first because the directory, which precedes them
 * in the output, must state each one's length and offset.
 */
#include "tools/icons/ico_writer.h"

#include <map>
#include <stdexcept>

#include "tools/icons/little_endian.h"

namespace kvicon {
namespace {

// The colour bits and the mask both use this test, so they agree on which pixels show; even alpha
// 0x01 counts as opaque.
bool Opaque(uint32_t argb) { return (argb >> 24) != 0; }

// BITMAPINFOHEADER, palette, colour bits and AND mask of one image.
std::vector<uint8_t> ImageBytes(const IconImage& img) {
    const int n = img.Size;
    std::vector<uint8_t> out;
    Put32(out, 40);                            // biSize
    Put32(out, static_cast<uint32_t>(n));      // biWidth
    Put32(out, static_cast<uint32_t>(2 * n));  // biHeight: colour bits and mask
    Put16(out, 1);                             // biPlanes
    Put16(out, static_cast<uint32_t>(img.BitCount));
    Put32(out, 0);  // BI_RGB
    const std::size_t xorStride = DibStride(n, img.BitCount), andStride = DibStride(n, 1);
    // The palette is not counted: 16 pixels at 8 bits give strides 16 and 4, so (16 + 4) * 16 =
    // 320.
    Put32(out, static_cast<uint32_t>((xorStride + andStride) * static_cast<std::size_t>(n)));
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, img.BitCount == 8 ? 256 : 0);  // biClrUsed
    Put32(out, 0);

    std::vector<uint8_t> index;  // 8-bit: palette index of each pixel
    if (img.BitCount == 8) {
        std::map<uint32_t, uint8_t> palette;  // RGB -> index; index 0 is black
        // Black holds entry 0 even if no pixel uses it, which leaves 255 entries for other
        // colours.
        std::vector<uint32_t> colours{0};
        palette[0] = 0;
        for (uint32_t p : img.Pixels) {
            // Transparent pixels become black because Windows combines colour with the masked
            // background by XOR, and black leaves it unchanged.
            const uint32_t rgb = Opaque(p) ? (p & 0xFFFFFF) : 0;
            auto it = palette.find(rgb);
            if (it == palette.end()) {
                // Checked before the insert, so the new index is at most 255 and fits a byte.
                if (colours.size() == 256) throw std::invalid_argument("more than 256 colours in an 8-bit image");
                it = palette.emplace(rgb, static_cast<uint8_t>(colours.size())).first;
                colours.push_back(rgb);
            }
            index.push_back(it->second);
        }
        // Padded to the 256 entries announced in biClrUsed; a shorter table would make readers
        // take pixel data for palette.
        colours.resize(256, 0);
        for (uint32_t rgb : colours)
            Put32(out, rgb);  // RGBQUAD: blue, green, red, 0
    }

    for (int y = n - 1; y >= 0; --y) {  // bottom-up
        std::size_t written = 0;
        for (int x = 0; x < n; ++x) {
            const std::size_t i =
                static_cast<std::size_t>(y) * static_cast<std::size_t>(n) + static_cast<std::size_t>(x);
            if (img.BitCount == 8) {
                out.push_back(index[i]);
                written += 1;
            } else {
                const uint32_t p = img.Pixels[i];
                // Partial alpha is kept here, while a fully transparent pixel loses any leftover
                // colour.
                Put32(out, Opaque(p) ? p : 0);
                written += 4;
            }
        }
        // Fills the row to its stride: 5 pixels at 8 bits need 8 bytes, so 3 zeros follow.
        out.insert(out.end(), xorStride - written, 0);
    }
    for (int y = n - 1; y >= 0; --y) {
        // A set bit means transparent, and the leftmost pixel is the high bit: x = 10 sets 0x20 in
        // byte 1.
        std::vector<uint8_t> row(andStride, 0);
        for (int x = 0; x < n; ++x)
            if (!Opaque(img.Pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(n) +
                                   static_cast<std::size_t>(x)]))
                row[static_cast<std::size_t>(x) / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

}  // namespace

std::vector<uint8_t> WriteIco(const std::vector<IconImage>& images) {
    if (images.empty() || images.size() > 0xFFFF) throw std::invalid_argument("an icon needs 1 to 65535 images");
    std::vector<std::vector<uint8_t>> bodies;
    for (const IconImage& img : images) {
        if (img.Size < 1 || img.Size > 256) throw std::invalid_argument("icon size outside 1 to 256");
        if (img.BitCount != 8 && img.BitCount != 32) throw std::invalid_argument("icon depth must be 8 or 32");
        if (img.Pixels.size() != static_cast<std::size_t>(img.Size) * static_cast<std::size_t>(img.Size))
            throw std::invalid_argument("pixel count does not match the size");
        bodies.push_back(ImageBytes(img));
    }
    std::vector<uint8_t> out;
    Put16(out, 0);  // reserved
    Put16(out, 1);  // icon
    Put16(out, static_cast<uint32_t>(images.size()));
    // The first body follows the 6-byte header and 16 bytes per entry, so two images start at 38.
    uint32_t offset = static_cast<uint32_t>(6 + 16 * images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        const IconImage& img = images[i];
        out.push_back(static_cast<uint8_t>(img.Size == 256 ? 0 : img.Size));
        out.push_back(static_cast<uint8_t>(img.Size == 256 ? 0 : img.Size));
        out.push_back(0);  // colour count: 0 from 8 bits up
        out.push_back(0);
        Put16(out, 1);  // planes
        Put16(out, static_cast<uint32_t>(img.BitCount));
        Put32(out, static_cast<uint32_t>(bodies[i].size()));
        Put32(out, offset);
        offset += static_cast<uint32_t>(bodies[i].size());
    }
    // Must keep the order of the directory loop, since the offsets were summed in that order.
    for (const auto& b : bodies)
        out.insert(out.end(), b.begin(), b.end());
    return out;
}

}  // namespace kvicon
