// make_icon OUT.ico PICTURE SIZExBITS...
// Draws PICTURE (see pictures.h) once per image and writes the icon file,
// e.g. make_icon provider.ico system 16x8 16x32.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "tools/icons/ico_writer.h"
#include "tools/icons/pictures.h"

namespace {

// Parses "16x32" into size 16 and depth 32. A bad depth is rejected only after img has been
// written, so the caller must discard img on false.
bool ParseImage(const std::string& arg, kvicon::IconImage* img) {
    const std::size_t x = arg.find('x');
    if (x == std::string::npos || x == 0 || x + 1 == arg.size()) return false;
    char* end = nullptr;
    const long size = std::strtol(arg.c_str(), &end, 10);
    // The number must end exactly at the 'x', which rejects "1ax8"; base 10 makes "0x10" a size of
    // 0, refused below.
    if (end != arg.c_str() + x) return false;
    const long bits = std::strtol(arg.c_str() + x + 1, &end, 10);
    if (*end != '\0' || size < 1 || size > 256) return false;
    img->Size = static_cast<int>(size);
    img->BitCount = static_cast<int>(bits);
    return bits == 8 || bits == 32;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: make_icon OUT.ico PICTURE SIZExBITS...\n");
        return 2;
    }
    // Exit code 2 marks bad arguments, 1 a failure while encoding or writing.
    try {
        std::vector<kvicon::IconImage> images;
        for (int i = 3; i < argc; ++i) {
            kvicon::IconImage img;
            if (!ParseImage(argv[i], &img)) {
                std::fprintf(stderr, "make_icon: bad image %s (want SIZExBITS, bits 8 or 32)\n", argv[i]);
                return 2;
            }
            if (!kvicon::DrawPicture(argv[2], img.Size, &img.Pixels)) {
                std::fprintf(stderr, "make_icon: unknown picture %s\n", argv[2]);
                return 2;
            }
            images.push_back(img);
        }
        // Encoding finishes before the file is opened, so an exception here leaves an existing
        // output file untouched.
        const std::vector<uint8_t> bytes = kvicon::WriteIco(images);
        std::FILE* f = std::fopen(argv[1], "wb");
        if (f == nullptr) {
            std::perror(argv[1]);
            return 1;
        }
        const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        // fclose comes first so that it runs even after a short write; it also flushes buffered
        // data, so a full disk may show up only here.
        if (std::fclose(f) != 0 || !ok) {
            std::perror(argv[1]);
            return 1;
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_icon: %s\n", e.what());
        return 1;
    }
}
