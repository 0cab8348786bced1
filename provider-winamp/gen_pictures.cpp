// Writes kvWinamp's eleven pictures as 1-bit bitmap files (palette black,
// white) into the folder given, for the resource script to include.
#include <cstdio>
#include <string>
#include <vector>

#include "provider-winamp/pictures.h"
#include "tools/icons/little_endian.h"

namespace {

using kvicon::Put16;
using kvicon::Put32;

std::vector<uint8_t> EncodeBmp(const kvw::Raster& r) {
    // Rows are padded to whole 4-byte units: 14 pixels take 4 bytes, 160 take 20.
    const uint32_t stride = ((static_cast<uint32_t>(r.Width) + 31) / 32) * 4;
    const uint32_t imageSize = stride * static_cast<uint32_t>(r.Height);
    // File header, info header and two palette entries of 4 bytes: the pixels start at byte 62.
    const uint32_t offBits = 14 + 40 + 8;
    std::vector<uint8_t> b;
    b.push_back('B');
    b.push_back('M');
    Put32(b, offBits + imageSize);
    Put32(b, 0);
    Put32(b, offBits);
    Put32(b, 40);  // BITMAPINFOHEADER
    Put32(b, static_cast<uint32_t>(r.Width));
    Put32(b, static_cast<uint32_t>(r.Height));  // bottom-up
    Put16(b, 1);
    Put16(b, 1);
    Put32(b, 0);  // BI_RGB
    Put32(b, imageSize);
    Put32(b, 2835);
    Put32(b, 2835);
    Put32(b, 2);
    Put32(b, 2);
    Put32(b, 0x00000000);  // index 0 black
    Put32(b, 0x00FFFFFF);  // index 1 white
    // A positive height means the bottom row is stored first, so the raster is walked upwards.
    for (int y = r.Height - 1; y >= 0; --y) {
        std::vector<uint8_t> row(stride, 0);
        // The leftmost pixel is the highest bit: x = 9 sets 0x40 in byte 1.
        for (int x = 0; x < r.Width; ++x)
            if (r.At(x, y)) row[static_cast<std::size_t>(x) / 8] |= static_cast<uint8_t>(0x80u >> (x % 8));
        b.insert(b.end(), row.begin(), row.end());
    }
    return b;
}

bool Write(const std::string& dir, const char* name, uint16_t id) {
    const kvw::Raster r = kvw::PictureRaster(id);
    // PictureRaster returns an empty raster for an unknown id or a badly drawn row.
    if (r.Width == 0) {
        std::fprintf(stderr, "gen_pictures: picture %s (%u) is malformed\n", name, id);
        return false;
    }
    const std::vector<uint8_t> bytes = EncodeBmp(r);
    const std::string path = dir + "/" + name + ".bmp";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "gen_pictures: cannot write %s\n", path.c_str());
        return false;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first in the expression so that the file is closed even after a short write; it
    // also reports data that could not be flushed.
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gen_pictures OUTDIR\n");
        return 2;
    }
    bool ok = Write(argv[1], kvw::BEAT_BASE_NAME, IDB_BEAT_BASE);
    // Write stands left of the && so that one failure does not keep the remaining pictures from
    // being written; the exit code still becomes 1.
    for (const kvw::PictureDef& p : kvw::SMALL_PICTURES)
        ok = Write(argv[1], p.Name, p.Id) && ok;
    return ok ? 0 : 1;
}
