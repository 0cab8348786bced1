// The page picture's pixel work: the display-colour tint, the fit into a box
// in 15 % steps, the area-averaging reduction and the 1-pixel frame.
// Portable: no windows.h. Pixels are in the platform's DIB layout: rows
// Stride bytes apart (a multiple of 4) in memory order, bottom-up for a
// positive height and top-down for a negative one; 24 bits are blue, green,
// red; 32 bits add a fourth byte that is treated as a channel like the others.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "page-thumbnail/core/page_file.h"

namespace kvt {

struct Size {
    int32_t Width;
    int32_t Height;
};
inline bool operator==(Size a, Size b) { return a.Width == b.Width && a.Height == b.Height; }
inline bool operator!=(Size a, Size b) { return !(a == b); }

// Pixel memory that is not owned.
struct PictureView {
    uint8_t* Bits;
    int32_t Width;
    int32_t Height;  // negative: rows top-down
    uint16_t BitCount;
    size_t Stride;
};

// Bytes per row of a DIB: (width × bits + 31) rounded down to 32 bits, in
// bytes; false when it overflows size_t or a side is negative.
bool DibStride(int32_t width, uint16_t bitCount, size_t* stride);
// Stride × |height|, checked; false on overflow.
bool DibBytes(int32_t width, int32_t height, uint16_t bitCount, size_t* bytes);

// A picture in memory.
struct Picture {
    int32_t Width = 0;
    int32_t Height = 0;  // negative: rows top-down
    uint16_t BitCount = 0;
    size_t Stride = 0;
    std::vector<uint8_t> Bits;

    bool Empty() const { return Width <= 0 || Height == 0; }
    PictureView View() { return {Bits.data(), Width, Height, BitCount, Stride}; }
};

// A PictureStore that keeps the picture in memory.
class MemoryPicture final : public PictureStore {
public:
    void Clear() override;
    uint8_t* Create(const PictureHeaders& headers) override;
    Picture Image;
};

// Every pixel becomes pixel OR colour (a COLORREF: red in the low byte),
// as drawing with the merge pen does: 24 and 32 bits OR blue, green and red
// into their bytes (the fourth byte stays); 16 bits OR the colour's 5-5-5
// form; 8 bits and fewer stay as they are (the colour table is all black,
// so the colour's nearest index is 0).
void ApplyDisplayColour(const PictureView& picture, uint32_t colour);

// FitTo's target: the largest size with the picture's aspect ratio inside
// box, never larger than the picture (single precision, truncated).
// Call only when FitApplies.
Size FitTarget(Size picture, Size box);
// A picture with both sides above 0 and a box with both sides above 0.
bool FitApplies(Size picture, Size box);
// The next 15 % step from current toward target, or false when current is
// within one step of it.
bool FitStep(Size current, Size target, Size* step);

// FitTo's plan: when FitApplies, scaleTo(size) is called for each 15 % step
// while it returns true (true: the picture now has that size), then for the
// target, whose result is not used. Returns false (nothing called) when the
// fit does not apply.
template <class ScaleTo>
bool FitTo(Size picture, Size box, ScaleTo&& scaleTo) {
    if (!FitApplies(picture, box)) return false;
    const Size target = FitTarget(picture, box);
    Size current = picture;
    Size step;
    while (FitStep(current, target, &step)) {
        if (!scaleTo(step)) break;
        current = step;
    }
    scaleTo(target);
    return true;
}

// ScaleTo's rule: a picture of 24 or 32 bits with pixels, wider or taller
// than target, and a target with both sides above 0.
bool ScaleApplies(const PictureView& source, Size target);

// The reduced copy of source at target: its height keeps the source's sign
// (a top-down picture stays top-down), its stride and byte count are
// checked. False when the sizes overflow.
bool ReducedLayout(const PictureView& source, Size target, int32_t* height, size_t* stride, size_t* bytes);

// Area-averaging reduction of source (24 or 32 bits, ScaleApplies) into dst
// (target.Width × |target.Height| pixels, rows dstStride bytes apart in the
// source's memory order). Single precision as the reader has always done it:
// per channel, along the rows then along the columns, each target sample
// integrated over its interval [a, b) with a and b accumulated by the scale,
// whole samples added in order; sample indices clamped into the line, each
// result clamped to 0..255 before truncation (NaN gives 0), row padding zero.
// Work memory: a few rows of target width. False when the work memory cannot
// be allocated or ScaleApplies fails (dst untouched).
bool BoxResample(const PictureView& source, Size target, uint8_t* dst, size_t dstStride);

// ScaleTo over a picture in memory: true when it was replaced by the reduced copy.
bool ScalePicture(Picture* picture, Size target);
// FitTo over a picture in memory: false when the fit does not apply.
bool FitPicture(Picture* picture, Size box);

// The thumbnail's box for a requested size: 0 takes the page's side; false
// when a side is below 8. The picture is fitted into the box less 2.
bool ThumbnailBox(Size requested, Size page, Size* box);

// The framed bitmap around a picture of picture.Width × |picture.Height|
// (0 × 0 without one): 2 pixels wider and taller, the picture's top-left
// pixel at (1, 1), a 1-pixel frame in the window colour on all four sides.
struct FrameLayout {
    Size Bitmap;
    int32_t X;
    int32_t Y;
    Size Picture;
};
FrameLayout FrameFor(Size picture);

// The framed thumbnail as 32-bit pixels, rows top-down, the fourth byte 0:
// frame in windowColour (a COLORREF), picture copied as the screen shows it
// (16 bits as 5-5-5, 8 bits and fewer black).
Picture ComposeFrame(const Picture& picture, uint32_t windowColour);

enum class ThumbnailResult {
    Made,       // a framed bitmap
    NoPicture,  // the page has no usable picture: a 2 × 2 bitmap of the window colour
    TooSmall,   // a side of the box below 8: nothing made
};

// The whole thumbnail of a loaded page in memory: tint (version 201 and up),
// fit into the box less 2, frame. *out receives the framed pixels unless
// TooSmall.
ThumbnailResult MakeThumbnail(const PageData& page, Picture* picture, Size requested, uint32_t windowColour,
                              Picture* out);

}  // namespace kvt
