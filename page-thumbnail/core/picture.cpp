/*
 * Turns a bitmap in memory into a framed thumbnail. MakeThumbnail runs the stages in order: work
 * out the box, OR the tint into the pixels, shrink to fit, then copy into a 32-bit top-down bitmap
 * with a one-pixel border. Shrinking is a box average in two passes: horizontal sums of source
 * rows are cached in small blocks and combined vertically into target rows. The tint and the
 * shrink both change the caller's picture in place.
 */
#include "page-thumbnail/core/picture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

namespace kvt {

// Rounds a row up to whole 32-bit words, as DIB rows require. Five pixels at 24 bits are 120 bits;
// adding 31 and clearing the low five bits gives 128, so the stride is 16 bytes.
bool DibStride(int32_t width, uint16_t bitCount, size_t* stride) {
    if (width < 0) return false;
    const uint64_t bits = uint64_t{static_cast<uint32_t>(width)} * bitCount;  // below 2^47
    const uint64_t bytes = ((bits + 31) & ~uint64_t{31}) / 8;
    if (bytes > std::numeric_limits<size_t>::max()) return false;
    *stride = static_cast<size_t>(bytes);
    return true;
}

bool DibBytes(int32_t width, int32_t height, uint16_t bitCount, size_t* bytes) {
    size_t stride = 0;
    if (!DibStride(width, bitCount, &stride)) return false;
    // Widened before abs, because the magnitude of the lowest int32_t does not fit in 32 bits.
    const size_t rows = static_cast<size_t>(std::abs(static_cast<int64_t>(height)));
    // Dividing keeps the test itself from overflowing; the check for 0 rows avoids a division by
    // zero.
    if (rows != 0 && stride > std::numeric_limits<size_t>::max() / rows) return false;
    *bytes = stride * rows;
    return true;
}

void MemoryPicture::Clear() { Image = Picture(); }

uint8_t* MemoryPicture::Create(const PictureHeaders& headers) {
    // The old pixels go first, so a failed allocation leaves no picture rather than the previous
    // one.
    Clear();
    try {
        Image.Bits.resize(headers.PixelBytes);
    } catch (const std::bad_alloc&) {
        Clear();
        return nullptr;
    }
    Image.Width = headers.Width;
    Image.Height = headers.Height;
    Image.BitCount = headers.BitCount;
    Image.Stride = headers.Stride;
    return Image.Bits.data();
}

namespace {

size_t Rows(int32_t height) { return static_cast<size_t>(std::abs(static_cast<int64_t>(height))); }

}  // namespace

// ORing lifts dark pixels to the colour and leaves white alone: with 0x00D03E3E a black pixel
// becomes red 62, green 62, blue 208, while 255 stays 255. Pictures of 8 bits and below are left
// as they are.
void ApplyDisplayColour(const PictureView& p, uint32_t colour) {
    if (p.Bits == nullptr || p.Width <= 0) return;
    // A COLORREF holds red in its low byte, whereas DIB pixels are stored blue, green, red, so the
    // mask below reverses the order.
    const uint8_t red = colour & 0xFF;
    const uint8_t green = (colour >> 8) & 0xFF;
    const uint8_t blue = (colour >> 16) & 0xFF;
    const size_t rows = Rows(p.Height);
    const size_t width = static_cast<size_t>(p.Width);
    if (p.BitCount == 24 || p.BitCount == 32) {
        // The colour's bytes for 16 or 12 pixels, ORed block by block.
        const size_t step = p.BitCount / 8;
        const size_t n = width * step;
        // 48 divides by both 3 and 4, so the mask holds whole pixels at either depth and each
        // block starts on a blue byte.
        constexpr size_t BLOCK = 48;
        uint8_t mask[BLOCK];
        for (size_t i = 0; i < BLOCK; i += step) {
            mask[i] = blue;
            mask[i + 1] = green;
            mask[i + 2] = red;
            if (step == 4) mask[i + 3] = 0;
        }
        for (size_t y = 0; y < rows; ++y) {
            uint8_t* px = p.Bits + y * p.Stride;
            size_t i = 0;
            for (; i + BLOCK <= n; i += BLOCK) {
                for (size_t k = 0; k < BLOCK; ++k)
                    px[i + k] |= mask[k];
            }
            // The remainder stops at n, not at the stride, so row padding is not touched.
            for (size_t k = 0; i + k < n; ++k)
                px[i + k] |= mask[k];
        }
    } else if (p.BitCount == 16) {
        // Five bits per channel with the top bit clear, so ORing keeps a pixel's top bit. Red 62,
        // green 62, blue 208 become 7, 7 and 26, which pack to 0x1CFA.
        const uint16_t value = static_cast<uint16_t>(((red >> 3) << 10) | ((green >> 3) << 5) | (blue >> 3));
        for (size_t y = 0; y < rows; ++y) {
            uint8_t* px = p.Bits + y * p.Stride;
            for (size_t x = 0; x < width; ++x, px += 2) {
                uint16_t v;
                std::memcpy(&v, px, 2);
                v |= value;
                std::memcpy(px, &v, 2);
            }
        }
    }
}

bool FitApplies(Size picture, Size box) {
    return picture.Width > 0 && picture.Height > 0 && box.Width > 0 && box.Height > 0;
}

// Both picture sides must be above 0, since they are divisors; FitApplies tests that. A picture
// smaller than the box on both sides is not enlarged.
Size FitTarget(Size picture, Size box) {
    const int32_t w = picture.Width;
    const int32_t h = picture.Height;
    if (w < box.Width && h < box.Height) return picture;
    const float gx = static_cast<float>(box.Width) / static_cast<float>(w);
    const float gy = static_cast<float>(box.Height) / static_cast<float>(h);
    // The smaller ratio makes both sides fit. 400 x 200 in a box of 100 x 100 gives 0.25 and 0.5,
    // so the target is 100 x 50.
    const float s = gx > gy ? gy : gx;
    // The casts truncate, so a very thin picture can get a side of 0: 1024 x 2 in 256 x 256 gives
    // 256 x 0, which ScaleApplies then refuses.
    return {static_cast<int32_t>(static_cast<float>(w) * s), static_cast<int32_t>(static_cast<float>(h) * s)};
}

// Tells whether a reduction is steep enough to need an intermediate size. From 4000 x 3000 to 100
// x 75 the width quotient is 2, below 15, so the step is 600 x 450. From there both quotients are
// 16 and the answer is false: the target can be reached directly.
bool FitStep(Size current, Size target, Size* step) {
    if (current.Width <= 0 || current.Height <= 0) return false;
    // In 64 bits: the same quotients as 32-bit arithmetic for every side the
    // reader accepts, and no overflow for any other.
    const int64_t w = current.Width;
    const int64_t h = current.Height;
    if (int64_t{target.Width} * 100 / w >= 15 && int64_t{target.Height} * 100 / h >= 15) return false;
    *step = {static_cast<int32_t>(w * 15 / 100), static_cast<int32_t>(h * 15 / 100)};
    return true;
}

// One side larger than the target is enough, so the other may be equal or even smaller; MakeSpans
// copes with a scale below 1.
bool ScaleApplies(const PictureView& source, Size target) {
    if (source.Bits == nullptr || (source.BitCount != 24 && source.BitCount != 32)) return false;
    if (source.Width <= 0 || source.Height == 0) return false;
    if (target.Width <= 0 || target.Height <= 0) return false;
    return source.Width > target.Width || Rows(source.Height) > static_cast<size_t>(target.Height);
}

// The height keeps the sign of the source because the resampler maps stored rows to stored rows
// without flipping them. The outputs count only when the result is true, as stride may be written
// before a later check fails.
bool ReducedLayout(const PictureView& source, Size target, int32_t* height, size_t* stride, size_t* bytes) {
    if (target.Width < 0 || target.Height < 0) return false;
    if (!DibStride(target.Width, source.BitCount, stride)) return false;
    if (!DibBytes(target.Width, target.Height, source.BitCount, bytes)) return false;
    *height = source.Height < 0 ? -target.Height : target.Height;
    return true;
}

namespace {

// One target sample's interval over a line of samples: the first sample
// with its partial weight, the whole samples behind it (those inside the
// line, then those past its end, which count as the last sample again), and
// the last sample with its partial weight.
struct Span {
    int32_t First;
    int32_t Whole;    // whole samples First + 1 ... First + Whole, all inside the line
    int32_t Repeats;  // whole samples past the end of the line
    int32_t Last;
    float FirstWeight;
    float LastWeight;
};

// The intervals of count targets over a line of n samples at scale k, in
// single precision: a and b each accumulate k.
void MakeSpans(int32_t n, int32_t count, float k, Span* spans) {
    // Adding the same k to both makes each a equal the b of the interval before, so neighbouring
    // intervals leave no gap and do not overlap.
    float a = 0.0f;
    float b = k;
    const int32_t end = n - 1;
    for (int32_t j = 0; j < count; ++j) {
        const int32_t i0 = static_cast<int32_t>(a);
        const float first = 1.0f - (a - static_cast<float>(i0));
        const float rest = b - static_cast<float>(i0 + 1);
        // Five samples onto two targets give k = 2.5. The first interval takes sample 0 whole,
        // sample 1 whole and half of sample 2; the second takes the other half of sample 2, then
        // samples 3 and 4. Each set of weights adds up to 2.5.
        const int32_t whole = rest < 1.0f ? 0 : static_cast<int32_t>(rest);
        // When an interval ends inside its first sample, rest is negative and so is f. Last is
        // then that same sample, and the negative weight takes back the part beyond b: with k =
        // 0.5, 1.0 - 0.5 leaves 0.5.
        const float f = rest - static_cast<float>(whole);
        const int32_t last = f > 0.0f ? i0 + whole + 1 : i0 + whole;
        Span& s = spans[j];
        // Rounding in the running sums can carry an index past the line, so each one is held to
        // the last sample, and whole samples beyond it move to Repeats instead of being read.
        s.First = std::min(i0, end);
        s.Whole = std::max(0, std::min(whole, end - s.First));
        s.Repeats = whole - s.Whole;
        s.Last = std::min(last, end);
        s.FirstWeight = first;
        s.LastWeight = f;
        a += k;
        b += k;
    }
}

// First pass over R source rows at once (they share the intervals; each
// row's sums are its own): each channel of each target column.
// Every byte value as a float, looked up rather than converted.
struct ByteFloats {
    float Value[256];
    ByteFloats() {
        for (int i = 0; i < 256; ++i)
            Value[i] = static_cast<float>(i);
    }
};
// Filled during static initialisation, so scaling must not be started from another translation
// unit's static initialisers.
const ByteFloats g_byteFloats;

// Three channels run faster with the table, four with the conversion that
// the compiler vectorises.
template <int C>
struct ToFloat {
    float operator()(uint8_t b) const { return C == 3 ? g_byteFloats.Value[b] : static_cast<float>(b); }
};

template <int C, int R>
void ResampleRows(const uint8_t* const* src, const Span* spans, int32_t count, int32_t end, float* const* out) {
    // C is the channel count and R the number of rows handled together; as template constants they
    // give the inner loops fixed lengths. The sums are left undivided here, because Run divides by
    // the whole area once.
    const ToFloat<C> v;
    const size_t tail = static_cast<size_t>(end) * C;
    for (int32_t j = 0; j < count; ++j) {
        const Span& s = spans[j];
        size_t at = static_cast<size_t>(s.First) * C;
        float sum[R][C];
        for (int r = 0; r < R; ++r) {
            for (int c = 0; c < C; ++c)
                sum[r][c] = s.FirstWeight * v(src[r][at + c]);
        }
        for (int32_t t = 0; t < s.Whole; ++t) {
            at += C;
            for (int r = 0; r < R; ++r) {
                for (int c = 0; c < C; ++c)
                    sum[r][c] += v(src[r][at + c]);
            }
        }
        for (int32_t t = 0; t < s.Repeats; ++t) {
            for (int r = 0; r < R; ++r) {
                for (int c = 0; c < C; ++c)
                    sum[r][c] += v(src[r][tail + c]);
            }
        }
        // LastWeight may be 0 or negative, and Last is within the line in either case, so this
        // read needs no branch.
        const size_t last = static_cast<size_t>(s.Last) * C;
        const size_t o = static_cast<size_t>(j) * C;
        for (int r = 0; r < R; ++r) {
            for (int c = 0; c < C; ++c)
                out[r][o + c] = v(src[r][last + c]) * s.LastWeight + sum[r][c];
        }
    }
}

uint8_t ToByte(float v) {
    // Written as a negated test so that NaN also ends up as 0. Clamping must come before the cast,
    // since converting a float outside the range of the integer type is undefined. The cast
    // truncates: 127.9 becomes 127.
    if (!(v > 0.0f)) return 0;
    if (v > 255.0f) v = 255.0f;
    return static_cast<uint8_t>(v);
}

// Both passes, streamed: the first pass runs on blocks of BLOCK source rows
// as the second pass asks for them (in rising order: each interval starts
// where the one before ended), so the work memory is two blocks and one
// row of sums, each a target row's width of every channel.
class Resampler {
public:
    // Expects a source and target that ScaleApplies has accepted: 24 or 32 bits, so channels_ is 3
    // or 4, and no side of 0 to divide by.
    Resampler(const PictureView& source, Size target)
        : src_(source),
          srcHeight_(static_cast<int32_t>(Rows(source.Height))),
          dstWidth_(target.Width),
          dstHeight_(target.Height),
          channels_(source.BitCount / 8),
          lane_(static_cast<size_t>(target.Width) * static_cast<size_t>(source.BitCount / 8)) {}

    // Writes dstHeight_ rows of dstStride bytes each, so dstStride must be at least lane_. False
    // means the work memory could not be had, and dst is then untouched.
    bool Run(uint8_t* dst, size_t dstStride) {
        const float xScale = static_cast<float>(src_.Width) / static_cast<float>(dstWidth_);
        const float yScale = static_cast<float>(srcHeight_) / static_cast<float>(dstHeight_);
        // Weights add up to xScale across and yScale down, so dividing by their product turns a
        // sum into an average. Reducing 2 x 2 to 1 x 1 divides the sum of four samples by 4.
        const float area = xScale * yScale;
        const int32_t rows = std::min(BLOCK, srcHeight_);
        // Bounds the largest request, two blocks of four rows plus the row of sums, before the
        // product is formed.
        if (lane_ > SIZE_MAX / sizeof(float) / (BLOCK * SLOTS + 1)) return false;
        const size_t floats = lane_ * (static_cast<size_t>(rows) * SLOTS + 1);
        std::unique_ptr<Span[]> xs(new (std::nothrow) Span[static_cast<size_t>(dstWidth_)]);
        std::unique_ptr<Span[]> ys(new (std::nothrow) Span[static_cast<size_t>(dstHeight_)]);
        std::unique_ptr<float[]> work(new (std::nothrow) float[floats]);
        if (!xs || !ys || !work) return false;
        MakeSpans(src_.Width, dstWidth_, xScale, xs.get());
        MakeSpans(srcHeight_, dstHeight_, yScale, ys.get());
        // xs_ and slot_ point into buffers owned by this call, so Row may be used only while Run
        // is active.
        xs_ = xs.get();
        blockRows_ = rows;
        for (int k = 0; k < SLOTS; ++k) {
            // Block numbers start at 0, so -1 marks a slot as empty and forces the first Row to
            // fill it.
            slotBlock_[k] = -1;
            slot_[k] = work.get() + lane_ * static_cast<size_t>(rows) * static_cast<size_t>(k);
        }
        float* acc = work.get() + lane_ * static_cast<size_t>(rows) * SLOTS;

        for (int32_t y = 0; y < dstHeight_; ++y) {
            const Span& s = ys[y];
            // A pointer from Row lasts only until its slot is refilled, so each row is used up
            // before the next one is requested.
            const float* r = Row(s.First);
            for (size_t l = 0; l < lane_; ++l)
                acc[l] = s.FirstWeight * r[l];
            for (int32_t t = 1; t <= s.Whole; ++t)
                Add(acc, Row(s.First + t));
            if (s.Repeats > 0) {
                const float* tail = Row(srcHeight_ - 1);
                for (int32_t t = 0; t < s.Repeats; ++t)
                    Add(acc, tail);
            }
            const float* last = Row(s.Last);
            uint8_t* out = dst + static_cast<size_t>(y) * dstStride;
            const float f = s.LastWeight;
            for (size_t l = 0; l < lane_; ++l)
                out[l] = ToByte((last[l] * f + acc[l]) / area);
            // lane_ is also the number of pixel bytes in a target row; the rest is padding and is
            // zeroed to give the output fixed contents.
            std::memset(out + lane_, 0, dstStride - lane_);
        }
        return true;
    }

private:
    static constexpr int32_t BLOCK = 4;
    static constexpr int SLOTS = 2;

    void Add(float* acc, const float* row) const {
        for (size_t l = 0; l < lane_; ++l)
            acc[l] += row[l];
    }

    // The first pass of source row i (every channel).
    const float* Row(int32_t i) {
        const int32_t block = i / blockRows_;
        const size_t within = static_cast<size_t>(i % blockRows_) * lane_;
        for (int k = 0; k < SLOTS; ++k) {
            if (slotBlock_[k] == block) return slot_[k] + within;
        }
        // The slots are refilled in turn. Requests come in rising order, so the block given up is
        // the older one.
        const int k = next_;
        next_ = (next_ + 1) % SLOTS;
        slotBlock_[k] = block;
        // Rows past the picture's end repeat its last row into the block's spare room.
        const uint8_t* src[BLOCK];
        float* out[BLOCK];
        for (int32_t r = 0; r < BLOCK; ++r) {
            // Ten source rows in blocks of four make block 2 use rows 8, 9, 9 and 9. In a picture
            // of fewer than four rows the surplus pointers repeat the block's last row, which
            // keeps them valid.
            const int32_t row = std::min(block * blockRows_ + std::min(r, blockRows_ - 1), srcHeight_ - 1);
            src[r] = src_.Bits + static_cast<size_t>(row) * src_.Stride;
            out[r] = slot_[k] + static_cast<size_t>(std::min(r, blockRows_ - 1)) * lane_;
        }
        const int32_t end = src_.Width - 1;
        if (blockRows_ == BLOCK) {
            if (channels_ == 3) {
                ResampleRows<3, 4>(src, xs_, dstWidth_, end, out);
            } else {
                // Four-channel rows go through in two pairs, and the offset of 2 moves the source
                // and output pointers together.
                ResampleRows<4, 2>(src, xs_, dstWidth_, end, out);
                ResampleRows<4, 2>(src + 2, xs_, dstWidth_, end, out + 2);
            }
        } else {
            // Reached only when the picture has fewer than four rows, so block 0 is the only block
            // and covers all of it.
            for (int32_t r = 0; r < blockRows_; ++r) {
                if (channels_ == 3) {
                    ResampleRows<3, 1>(src + r, xs_, dstWidth_, end, out + r);
                } else {
                    ResampleRows<4, 1>(src + r, xs_, dstWidth_, end, out + r);
                }
            }
        }
        return slot_[k] + within;
    }

    PictureView src_;
    int32_t srcHeight_;
    int32_t dstWidth_;
    int32_t dstHeight_;
    int32_t channels_;
    size_t lane_;
    const Span* xs_ = nullptr;
    int32_t blockRows_ = 1;
    float* slot_[SLOTS] = {};
    int32_t slotBlock_[SLOTS] = {};
    int next_ = 0;
};

}  // namespace

// dst must hold dstStride times target.Height bytes and must not overlap the source, which is
// still being read while rows are written.
bool BoxResample(const PictureView& source, Size target, uint8_t* dst, size_t dstStride) {
    if (!ScaleApplies(source, target)) return false;
    Resampler r(source, target);
    return r.Run(dst, dstStride);
}

// The reduced copy is built separately and moved in at the end, so any failure leaves the picture
// as it was. The move also ends the life of the pixels that source points to.
bool ScalePicture(Picture* picture, Size target) {
    const PictureView source = picture->View();
    if (!ScaleApplies(source, target)) return false;
    int32_t height = 0;
    size_t stride = 0;
    size_t bytes = 0;
    if (!ReducedLayout(source, target, &height, &stride, &bytes)) return false;
    Picture reduced;
    try {
        reduced.Bits.resize(bytes);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!BoxResample(source, target, reduced.Bits.data(), stride)) return false;
    reduced.Width = target.Width;
    reduced.Height = height;
    reduced.BitCount = source.BitCount;
    reduced.Stride = stride;
    *picture = std::move(reduced);
    return true;
}

bool FitPicture(Picture* picture, Size box) {
    // Fitting works on positive sizes; ScalePicture gets the row direction back from the picture
    // itself.
    const Size size = {picture->Width, static_cast<int32_t>(Rows(picture->Height))};
    return FitTo(size, box, [picture](Size to) { return ScalePicture(picture, to); });
}

// A requested side of 0 means the page's own side. For 96 x 0 and a page of 200 x 150 the outer
// size is 96 x 150, and the box is 94 x 148 once the border is taken off. Sides below 8, including
// negative ones, are refused.
bool ThumbnailBox(Size requested, Size page, Size* fitBox) {
    const int32_t w = requested.Width == 0 ? page.Width : requested.Width;
    const int32_t h = requested.Height == 0 ? page.Height : requested.Height;
    if (w < 8 || h < 8) return false;
    *fitBox = {w - 2, h - 2};
    return true;
}

// Adds one pixel on every side: a 94 x 70 picture sits at (1, 1) in a 96 x 72 bitmap, and an empty
// one gives 2 x 2.
FrameLayout FrameFor(Size picture) {
    const int32_t w = std::max(picture.Width, 0);
    const int32_t h = std::max(picture.Height, 0);
    return {{w + 2, h + 2}, 1, 1, {w, h}};
}

Picture ComposeFrame(const Picture& picture, uint32_t windowColour) {
    const bool has = !picture.Empty() && !picture.Bits.empty();
    const Size size = has ? Size{picture.Width, static_cast<int32_t>(Rows(picture.Height))} : Size{0, 0};
    const FrameLayout frame = FrameFor(size);
    Picture out;
    out.Width = frame.Bitmap.Width;
    // The negative height marks the rows as top-down, so row 0 of Bits is the top border.
    out.Height = -frame.Bitmap.Height;
    out.BitCount = 32;
    out.Stride = static_cast<size_t>(out.Width) * 4;
    out.Bits.resize(out.Stride * static_cast<size_t>(frame.Bitmap.Height));
    const uint8_t window[4] = {static_cast<uint8_t>(windowColour >> 16), static_cast<uint8_t>(windowColour >> 8),
                               static_cast<uint8_t>(windowColour), 0};
    // Only the first row is filled pixel by pixel; the others are copies of it. The picture then
    // covers everything but the border.
    for (size_t i = 0; i < out.Stride; i += 4)
        std::memcpy(&out.Bits[i], window, 4);
    for (size_t i = out.Stride; i < out.Bits.size(); i += out.Stride)
        std::memcpy(&out.Bits[i], out.Bits.data(), out.Stride);
    for (int32_t y = 0; y < size.Height; ++y) {
        // A positive height means the bottom row is stored first, so output row 0 takes the last
        // stored row.
        const int32_t row = picture.Height > 0 ? size.Height - 1 - y : y;
        const uint8_t* src = picture.Bits.data() + static_cast<size_t>(row) * picture.Stride;
        uint8_t* dst = out.Bits.data() + static_cast<size_t>(y + frame.Y) * out.Stride + size_t{4} * frame.X;
        const size_t w = static_cast<size_t>(size.Width);
        if (picture.BitCount == 24 || picture.BitCount == 32) {
            const size_t step = picture.BitCount / 8;
            for (size_t x = 0; x < w; ++x) {
                dst[4 * x] = src[step * x];
                dst[4 * x + 1] = src[step * x + 1];
                dst[4 * x + 2] = src[step * x + 2];
                dst[4 * x + 3] = 0;
            }
        } else if (picture.BitCount == 16) {
            // Repeating the top bits at the bottom spreads five bits over the full byte range: 31
            // becomes 255 and 16 becomes 132, where a plain shift would stop at 248.
            const auto expand = [](unsigned five) { return static_cast<uint8_t>((five << 3) | (five >> 2)); };
            for (size_t x = 0; x < w; ++x) {
                const unsigned v = src[2 * x] | unsigned{src[2 * x + 1]} << 8;
                dst[4 * x] = expand(v & 31);
                dst[4 * x + 1] = expand((v >> 5) & 31);
                dst[4 * x + 2] = expand((v >> 10) & 31);
                dst[4 * x + 3] = 0;
            }
        } else {
            std::memset(dst, 0, 4 * w);  // the colour table is all black
        }
    }
    return out;
}

ThumbnailResult MakeThumbnail(const PageData& page, Picture* picture, Size requested, uint32_t windowColour,
                              Picture* out) {
    const Size own = picture->Empty() ? Size{0, 0} : Size{picture->Width, static_cast<int32_t>(Rows(picture->Height))};
    Size box;
    // Checked before anything is changed, so TooSmall leaves both picture and out untouched.
    // Without a picture its own size is 0 x 0, and a requested side of 0 is then refused as well.
    if (!ThumbnailBox(requested, own, &box)) return ThumbnailResult::TooSmall;
    // The tint must come before the shrink, because ORing and averaging do not commute. A black
    // and a white sample with tint 62 average to 158 this way, but averaging first gives 127, and
    // ORing 62 into that changes nothing.
    if (HasDisplayColour(page.PageVersion) && !picture->Empty()) {
        ApplyDisplayColour(picture->View(), TintColour(page.DisplayColour));
    }
    // The result is not needed: a picture that cannot be reduced, such as one of 16 bits or fewer,
    // is framed at its present size, which may exceed the box.
    if (!picture->Empty()) FitPicture(picture, box);
    *out = ComposeFrame(*picture, windowColour);
    // NoPicture still delivers a bitmap, the 2 x 2 frame in the window colour.
    return picture->Empty() ? ThumbnailResult::NoPicture : ThumbnailResult::Made;
}

}  // namespace kvt
