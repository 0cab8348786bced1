// A page file from untrusted bytes, through everything the thumbnail does
// with it: load, tint, fit in 15 % steps, reduce, frame.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "page-thumbnail/core/page_file.h"
#include "page-thumbnail/core/picture.h"
#include "page-thumbnail/tests/unit/resample_reference.h"

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kvt::MemorySource src(data, size);
    kvt::PageData page;
    kvt::MemoryPicture store;
    const bool loaded = kvt::LoadPage(src, &page, store);
    kvt::Picture& picture = store.Image;
    if (!loaded) Check(page.PageVersion == 0 && picture.Empty());
    if (picture.Empty()) Check(picture.Bits.empty());
    if (!picture.Empty()) {
        size_t bytes = 0;
        Check(kvt::DibBytes(picture.Width, picture.Height, picture.BitCount, &bytes) && bytes == picture.Bits.size());
        Check(bytes <= kvt::MAX_PICTURE_BYTES);
    }
    Check((page.DisplayColour >> 24) == 0);

    // The box: the shell's usual sizes, chosen by the input's last byte.
    static const int32_t SIDES[] = {96, 256, 8, 7, 0, 32, 1024};
    const int32_t side = SIDES[size == 0 ? 0 : data[size - 1] % (sizeof SIDES / sizeof SIDES[0])];
    const int32_t rows = std::abs(picture.Height);
    if (side == 0 && (picture.Width > 2048 || rows > 2048)) return 0;  // framing at its own size: far too slow here
    kvt::Size box;
    if (!kvt::ThumbnailBox({side, side}, {picture.Width, rows}, &box)) return 0;

    // Small pictures: one reduction to a size taken from the input (either side
    // may grow) against the formulas written out.
    if ((picture.BitCount == 24 || picture.BitCount == 32) && picture.Width <= 64 && rows <= 64 && size >= 3) {
        const kvt::Size to = {1 + data[size - 2] % (2 * picture.Width), 1 + data[size - 3] % (2 * rows)};
        if (kvt::ScaleApplies(picture.View(), to)) {
            int32_t height;
            size_t stride, bytes;
            Check(kvt::ReducedLayout(picture.View(), to, &height, &stride, &bytes));
            std::vector<uint8_t> out(bytes, 0xAA);
            Check(kvt::BoxResample(picture.View(), to, out.data(), stride));
            kvt_test::Reference ref;
            Check(out == ref.Resample(picture, to, stride));
        }
    }

    if (kvt::HasDisplayColour(page.PageVersion)) {
        kvt::ApplyDisplayColour(picture.View(), kvt::TintColour(page.DisplayColour));
    }
    const kvt::Size before = {picture.Width, rows};
    if (!picture.Empty()) kvt::FitPicture(&picture, box);
    if (!picture.Empty() && (picture.BitCount == 24 || picture.BitCount == 32)) {
        // Reduced pictures fit the box, or were too thin to reduce; none grows.
        Check(picture.Width <= before.Width && std::abs(picture.Height) <= before.Height);
        size_t bytes = 0;
        Check(kvt::DibBytes(picture.Width, picture.Height, picture.BitCount, &bytes) && bytes == picture.Bits.size());
    }
    const kvt::FrameLayout frame = kvt::FrameFor({picture.Width, std::abs(picture.Height)});
    if (int64_t{frame.Bitmap.Width} * frame.Bitmap.Height > (int64_t{1} << 22)) return 0;  // an unreduced large picture
    const kvt::Picture framed = kvt::ComposeFrame(picture, 0x00F0E0D0);
    Check(framed.Bits.size() == size_t{4} * frame.Bitmap.Width * frame.Bitmap.Height);
    return 0;
}
