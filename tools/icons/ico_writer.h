// Writes Windows .ico files: 8-bit (palette) and 32-bit (BGRA) images, each
// with its 1-bit AND mask. No windows.h: used by a build-time tool.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kvicon {

// One square image. Pixels are 0xAARRGGBB, top row first; alpha 0 is
// transparent, anything else is drawn opaque in the 8-bit image.
struct IconImage {
    int Size = 0;      // 1 to 256
    int BitCount = 0;  // 8 or 32
    std::vector<uint32_t> Pixels;
};

// The whole .ico file. Throws std::invalid_argument for a size, depth or
// pixel count that does not fit, or an 8-bit image of more than 256 colours.
std::vector<uint8_t> WriteIco(const std::vector<IconImage>& images);

// Bytes per row of a bottom-up DIB of this width and depth (rows are padded to 4 bytes).
inline std::size_t DibStride(int width, int bitCount) {
    return ((static_cast<std::size_t>(width) * static_cast<std::size_t>(bitCount) + 31) / 32) * 4;
}

}  // namespace kvicon
