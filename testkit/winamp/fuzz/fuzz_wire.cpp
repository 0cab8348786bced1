// Decodes arbitrary bytes as the stand-in decodes its control payloads. The
// input is an exact-size heap copy, so a read past its end is caught by ASan.
#include <cstring>
#include <vector>

#include "testkit/winamp/standin_protocol.h"
#include "testkit/winamp/wire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> copy(data, data + size);
    kvtest::wire::Reader r(copy.data(), copy.size());
    r.U32();
    uint32_t n = r.U32() % 8;
    for (uint32_t i = 0; i < n && r.Ok(); ++i) {
        kvtest::winamp::Entry e;
        if (kvtest::winamp::DecodeEntry(r, &e) &&
            e.file.size() + e.title.size() + e.tagTitle.size() + e.tagArtist.size() + e.tagAlbum.size() > size)
            __builtin_trap();
    }
    uint8_t raw[16];
    r.Raw(raw, sizeof raw);
    if (r.Remaining() > size) __builtin_trap();
    return 0;
}
