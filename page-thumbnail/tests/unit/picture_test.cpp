/*
 * Checks the picture code end to end: the box reduction, the fitting steps built on it, the colour
 * tint, the frame geometry and the finished thumbnail. Input is noise from a fixed seed, so a
 * failing byte shows up again on the next run. A reduction is held against a second implementation
 * byte for byte and, where drift is small, loosely against an area average in doubles. The later
 * tests assert on whole operations, with expected sizes written out as numbers. Each test builds
 * its own pictures, so they can run in any order.
 */
#include "page-thumbnail/core/picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include "page-thumbnail/tests/page_fixture.h"
#include "page-thumbnail/tests/unit/resample_reference.h"

using kvt::Picture;
using kvt::Size;

namespace {

// A negative h makes a top-down picture; the buffer is sized from its absolute value. The padding
// behind each row gets noise as well, so code that reads padding as pixels gives a wrong result
// instead of a lucky zero. A width of 5 at 24 bits uses 15 bytes of a 16-byte stride.
Picture MakePicture(int32_t w, int32_t h, uint16_t bits, uint32_t seed) {
    Picture p;
    p.Width = w;
    p.Height = h;
    p.BitCount = bits;
    p.Stride = kvt_test::TestStride(w, bits);
    p.Bits.resize(p.Stride * static_cast<size_t>(std::abs(h)));
    std::mt19937 rng(seed);
    for (uint8_t& b : p.Bits)
        b = static_cast<uint8_t>(rng());
    return p;
}

// The exact area average in double precision, without the drift.
std::vector<double> AreaAverage(const Picture& src, Size to, int32_t ch) {
    // The sign of the height is dropped and rows are taken in memory order, so the result is the
    // same for top-down and bottom-up pictures.
    const int32_t rows = std::abs(src.Height);
    const int32_t c = src.BitCount / 8;
    // Source pixels per target pixel, usually not whole: 7 reduced to 3 gives 2.33, so
    // neighbouring targets share a source pixel.
    const double xs = static_cast<double>(src.Width) / to.Width;
    const double ys = static_cast<double>(rows) / to.Height;
    std::vector<double> out;
    for (int32_t y = 0; y < to.Height; ++y) {
        for (int32_t x = 0; x < to.Width; ++x) {
            double sum = 0;
            // Starts at the row holding the interval's upper edge, which may be covered only in
            // part. The min keeps r below the row count should (y + 1) * ys round to just above
            // it.
            for (int32_t r = static_cast<int32_t>(y * ys); r < std::min<double>(rows, (y + 1) * ys); ++r) {
                // The part of row r inside the interval, between 0 and 1. Reducing 3 samples to 2
                // gives intervals of 1.5: the first takes sample 0 whole and half of sample 1, so
                // 30, 60, 90 yields (30 + 30) / 1.5 = 40.
                const double wy = std::min<double>(r + 1, (y + 1) * ys) - std::max<double>(r, y * ys);
                for (int32_t i = static_cast<int32_t>(x * xs); i < std::min<double>(src.Width, (x + 1) * xs); ++i) {
                    const double wx = std::min<double>(i + 1, (x + 1) * xs) - std::max<double>(i, x * xs);
                    sum += wx * wy * src.Bits[r * src.Stride + i * c + ch];
                }
            }
            // The weights add up to the area xs * ys, so dividing by it gives the mean. Values are
            // appended row by row without padding, hence the caller's index y * Width + x.
            out.push_back(sum / (xs * ys));
        }
    }
    return out;
}

// Runs the reduction in the order it needs: the layout first, for the stride and byte count, then
// the resampling into a buffer of that size. The stride goes back to the caller, who needs it to
// find rows in the result. The checks are EXPECT because gtest's ASSERT macros can't be used in a
// function that returns a value.
std::vector<uint8_t> Reduce(const Picture& src, Size to, size_t* stride) {
    Picture p = src;
    int32_t h;
    size_t bytes;
    EXPECT_TRUE(kvt::ReducedLayout(p.View(), to, &h, stride, &bytes));
    std::vector<uint8_t> out(bytes, 0xAA);  // padding must come out zero
    EXPECT_TRUE(kvt::BoxResample(p.View(), to, out.data(), *stride));
    return out;
}

}  // namespace

// The worked lines: one row, every channel holding the same samples.
TEST(BoxResample, WorkedLines) {
    struct Case {
        std::vector<uint8_t> Samples;
        int32_t Width;
        std::vector<uint8_t> Expected;
    };
    // Fractions are cut, not rounded: (200 + 255) / 2 = 227.5 is expected as 227. In the last line
    // each target spans 2.5 samples, so the middle one is split: (10 + 20 + 15) / 2.5 = 18 and (15
    // + 40 + 50) / 2.5 = 42.
    const Case cases[] = {
        {{0, 100, 200, 255}, 2, {50, 227}},
        {{30, 60, 90}, 2, {40, 80}},
        {{10, 20, 30, 40, 50}, 2, {18, 42}},
    };
    for (const Case& c : cases) {
        for (uint16_t bits : {24, 32}) {
            const int32_t n = static_cast<int32_t>(c.Samples.size());
            // Only the pixel bytes are overwritten below; the padding keeps its noise and must not
            // leak into the averages.
            Picture p = MakePicture(n, 1, bits, 0);
            for (int32_t i = 0; i < n; ++i) {
                for (int ch = 0; ch < bits / 8; ++ch)
                    p.Bits[i * (bits / 8) + ch] = c.Samples[i];
            }
            size_t stride;
            const std::vector<uint8_t> out = Reduce(p, {c.Width, 1}, &stride);
            for (int32_t x = 0; x < c.Width; ++x) {
                for (int ch = 0; ch < bits / 8; ++ch)
                    EXPECT_EQ(out[x * (bits / 8) + ch], c.Expected[x]) << x;
            }
        }
    }
}

// Pixel-exact against the formulas written out, and within one unit of the
// exact area average where the drift is small.
TEST(BoxResample, MatchesTheFormulas) {
    struct Case {
        int32_t W, H;
        Size To;
        bool Drifts = false;
    };
    // The sizes include sides that stay equal, a side that grows (1 row to 7), a reduction to a
    // single pixel, and pairs such as 1000 × 600 to 150 × 90 to 62 × 37 that FitTo asks for one
    // after the other.
    const Case cases[] = {
        {4, 4, {2, 2}},
        {7, 5, {3, 2}},
        {100, 100, {98, 98}},
        {240, 128, {94, 50}},
        {800, 480, {120, 72}},
        {120, 72, {94, 56}},
        {1000, 600, {150, 90}},
        {150, 90, {62, 37}},
        {33, 17, {32, 16}},
        {5, 9, {5, 3}},
        {9, 5, {2, 5}},
        {3, 1, {2, 7}},
        {1000, 3, {998, 2}, true},
        {800, 2, {158, 1}, true},
        {61, 59, {1, 1}},
    };
    uint32_t seed = 1;
    for (const Case& c : cases) {
        for (uint16_t bits : {24, 32}) {
            for (int32_t sign : {1, -1}) {
                SCOPED_TRACE(std::to_string(c.W) + "x" + std::to_string(c.H) + " to " + std::to_string(c.To.Width) +
                             "x" + std::to_string(c.To.Height) + " bits " + std::to_string(bits) +
                             (sign < 0 ? " top-down" : ""));
                // The seed moves on with each picture, so every combination of size, depth and
                // direction gets its own noise.
                const Picture p = MakePicture(c.W, sign * c.H, bits, seed++);
                size_t stride;
                const std::vector<uint8_t> out = Reduce(p, c.To, &stride);
                kvt_test::Reference ref;
                // Compares the padding too, since the reference is given the same stride. ASSERT
                // ends the test at the first mismatch, before the looser checks below.
                ASSERT_EQ(out, ref.Resample(p, c.To, stride));
                // Enlarged sides are not an area average; long lines drift.
                if (c.To.Height > c.H || c.Drifts) continue;
                const size_t row = static_cast<size_t>(c.To.Width) * (bits / 8);
                for (int32_t ch = 0; ch < bits / 8; ++ch) {
                    const std::vector<double> exact = AreaAverage(p, c.To, ch);
                    for (int32_t y = 0; y < c.To.Height; ++y) {
                        for (int32_t x = 0; x < c.To.Width; ++x) {
                            const double e = exact[static_cast<size_t>(y) * c.To.Width + x];
                            // Truncation of a value within a few parts in 10^5 of the exact one.
                            const int v = out[y * stride + x * (bits / 8) + ch];
                            // Truncation loses less than one unit; the extra 0.1 on both sides
                            // absorbs the small error of the weights. An exact 227.5 admits only
                            // 227, while an exact 40 admits 39 or 40.
                            ASSERT_LE(v, e + 0.1) << x << "," << y;
                            ASSERT_GE(v, e - 1.1) << x << "," << y;
                        }
                    }
                }
                // At 32 bits a row fills its stride and the inner loop does nothing; at 24 bits a
                // 2-pixel row has 6 pixel bytes and 2 of padding.
                for (int32_t y = 0; y < c.To.Height; ++y) {
                    for (size_t i = row; i < stride; ++i)
                        ASSERT_EQ(out[y * stride + i], 0) << "padding";
                }
            }
        }
    }
}

// Long lines whose accumulated interval ends drift away from the line's
// end: past it (the formulas name samples past the last one) or short of it.
// The reduction stays inside its row and column (ASan watches) and equals
// the clamped formulas.
TEST(BoxResample, DriftPastTheEndStaysInside) {
    struct Case {
        int32_t From, To;
        int Drift;  // +1 past the end, -1 short of it, 0 either
    };
    for (const Case c :
         {Case{65535, 9830, 1}, Case{8000, 7998, 1}, Case{30000, 29998, -1}, Case{1000, 998, 0}, Case{800, 158, 0}}) {
        for (uint16_t bits : {24, 32}) {
            SCOPED_TRACE(std::to_string(c.From) + " to " + std::to_string(c.To));
            // Along the rows, then along the columns.
            for (bool across : {true, false}) {
                Picture p = MakePicture(across ? c.From : 1, across ? 1 : c.From, bits, 7);
                // Makes the last pixel white, so losing or repeating the line's end shifts the
                // last result. The fill runs on through the padding: for 65535 pixels at 24 bits
                // it covers 6 bytes, 3 of the pixel and 3 behind it.
                if (across) std::fill(p.Bits.end() - p.Stride + (p.Width - 1) * (bits / 8), p.Bits.end(), 255);
                const Size to = across ? Size{c.To, 1} : Size{1, c.To};
                // The picture exactly as large as its pixels, so any read past them is caught.
                Picture tight = p;
                tight.Bits.shrink_to_fit();
                size_t stride;
                const std::vector<uint8_t> out = Reduce(tight, to, &stride);
                kvt_test::Reference ref;
                EXPECT_EQ(out, ref.Resample(p, to, stride));
                // Resample has to run before Reach is read. From - 1 is the index of the last
                // sample, so these two checks prove that the chosen sizes really drift the way the
                // case claims; without them the test could pass on lines that never leave the
                // range.
                if (c.Drift > 0) EXPECT_GT(ref.Reach, c.From - 1) << "drifts past the end";
                if (c.Drift < 0) EXPECT_LT(ref.Reach, c.From - 1) << "drifts short of the end";
            }
        }
    }
}

// Results are clamped before they are truncated: white stays within one
// unit of white (the weights add up to the scale only up to rounding) and
// never wraps around.
TEST(BoxResample, WhiteStaysNearWhite) {
    for (const Size from : {Size{65535, 1}, Size{1, 30000}, Size{4000, 3000}}) {
        Picture p = MakePicture(from.Width, from.Height, 24, 0);
        std::fill(p.Bits.begin(), p.Bits.end(), 255);
        // Reduces to 15 percent, cut to whole pixels: 65535 becomes 9830. The max keeps a side of
        // 1 from becoming 0, which has no layout to reduce into.
        const Size to = {std::max(1, from.Width * 3 / 20), std::max(1, from.Height * 3 / 20)};
        size_t stride;
        const std::vector<uint8_t> out = Reduce(p, to, &stride);
        for (int32_t y = 0; y < to.Height; ++y) {
            // Stops at the last pixel byte, because the padding is zero and would fail the check.
            for (int32_t i = 0; i < to.Width * 3; ++i)
                ASSERT_GE(out[y * stride + i], 254);
        }
    }
}

TEST(ScalePicture, Rules) {
    struct Case {
        std::string Name;
        int32_t W, H;
        uint16_t Bits;
        Size To;
        bool Scaled;
    };
    // A smaller width is enough to be scaled, even when the height grows from 10 to 20. Equal or
    // larger sizes, a zero side and depths of 8 or 16 bits are refused.
    const Case cases[] = {
        {"smaller", 240, 128, 24, {94, 50}, true},      {"narrower but taller", 100, 10, 32, {50, 20}, true},
        {"same size", 100, 100, 24, {100, 100}, false}, {"larger", 100, 100, 24, {120, 120}, false},
        {"zero width", 100, 100, 24, {0, 50}, false},   {"zero height", 10000, 1, 24, {6, 0}, false},
        {"16 bits", 100, 100, 16, {50, 50}, false},     {"8 bits", 100, 100, 8, {50, 50}, false},
    };
    for (const Case& c : cases) {
        for (int32_t sign : {1, -1}) {
            SCOPED_TRACE(c.Name + (sign < 0 ? " top-down" : ""));
            Picture p = MakePicture(c.W, sign * c.H, c.Bits, 3);
            // Taken before the call, since ScalePicture replaces the picture in place. A refusal
            // must leave the bytes and both sides as they were.
            const Picture before = p;
            EXPECT_EQ(kvt::ScalePicture(&p, c.To), c.Scaled);
            if (!c.Scaled) {
                EXPECT_EQ(p.Bits, before.Bits);
                EXPECT_EQ(p.Width, before.Width);
                EXPECT_EQ(p.Height, before.Height);
                continue;
            }
            EXPECT_EQ(p.Width, c.To.Width);
            EXPECT_EQ(p.Height, sign * c.To.Height);  // a top-down picture stays top-down
            EXPECT_EQ(p.Stride, kvt_test::TestStride(c.To.Width, c.Bits));
            // The buffer shrinks along with the picture: 94 × 50 at 24 bits is 284 × 50 = 14200
            // bytes.
            EXPECT_EQ(p.Bits.size(), p.Stride * c.To.Height);
        }
    }
    // Top-down and bottom-up pictures of the same bytes reduce to the same bytes.
    Picture up = MakePicture(300, 200, 24, 9);
    Picture down = up;
    // Only the sign changes, so any difference in the results would come from the direction alone.
    down.Height = -200;
    ASSERT_TRUE(kvt::ScalePicture(&up, {45, 30}));
    ASSERT_TRUE(kvt::ScalePicture(&down, {45, 30}));
    EXPECT_EQ(up.Bits, down.Bits);
}

// FitTo's plan: the sizes ScaleTo is asked for, in order.
TEST(Fit, StepSequences) {
    struct Case {
        Size Picture, Box;
        std::vector<Size> Calls;
        int FailAt;  // the call that fails, -1 none
    };
    // Each step is 15 percent of the previous size, cut to whole pixels, as long as it isn't below
    // the target; the target itself comes last and is worked out from the original size. For 4000
    // × 3000 into 30: 600 × 450, then 90 × 67, and as 13 would be below 30, the target 30 × 22. A
    // failed step skips to the target, and FitTo still returns true.
    const Case cases[] = {
        {{1000, 600}, {62, 62}, {{150, 90}, {62, 37}}, -1},
        {{4000, 3000}, {30, 30}, {{600, 450}, {90, 67}, {30, 22}}, -1},
        {{240, 64}, {30, 30}, {{36, 9}, {30, 8}}, -1},
        {{240, 128}, {254, 254}, {{240, 128}}, -1},
        {{100, 100}, {98, 98}, {{98, 98}}, -1},
        {{240, 128}, {94, 94}, {{94, 50}}, -1},
        {{8000, 8000}, {254, 254}, {{1200, 1200}, {254, 254}}, -1},
        {{4000, 3000}, {30, 30}, {{600, 450}, {30, 22}}, 0},  // a failed step ends the steps
        {{10000, 1}, {6, 6}, {{1500, 0}, {6, 0}}, 0},
        {{10000, 100}, {6, 6}, {{1500, 15}, {225, 2}, {33, 0}, {6, 0}}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Picture.Width) + "x" + std::to_string(c.Picture.Height));
        std::vector<Size> calls;
        EXPECT_TRUE(kvt::FitTo(c.Picture, c.Box, [&](Size s) {
            calls.push_back(s);
            return static_cast<int>(calls.size()) - 1 != c.FailAt;
        }));
        // Must hold before the loop, which indexes both lists by the same i.
        ASSERT_EQ(calls.size(), c.Calls.size());
        for (size_t i = 0; i < calls.size(); ++i) {
            EXPECT_EQ(calls[i].Width, c.Calls[i].Width) << i;
            EXPECT_EQ(calls[i].Height, c.Calls[i].Height) << i;
        }
    }
    // No picture or an empty box: nothing is asked for.
    for (const auto& [picture, box] : {std::pair<Size, Size>{{0, 10}, {9, 9}},
                                       {{10, 0}, {9, 9}},
                                       {{10, 10}, {0, 9}},
                                       {{10, 10}, {9, -1}},
                                       {{-5, 10}, {9, 9}}}) {
        EXPECT_FALSE(kvt::FitTo(picture, box, [](Size) {
            ADD_FAILURE() << "scaled";
            return true;
        }));
    }
}

// A true result doesn't mean the picture was reduced: it also comes back when the target has a
// zero side or the depth can't be scaled. Callers have to read the size from the picture
// afterwards.
TEST(Fit, PicturesEndAtTheTarget) {
    Picture p = MakePicture(1000, 600, 24, 4);
    EXPECT_TRUE(kvt::FitPicture(&p, {62, 62}));
    EXPECT_EQ(p.Width, 62);
    EXPECT_EQ(p.Height, 37);
    Picture wide = MakePicture(10000, 1, 24, 4);
    EXPECT_TRUE(kvt::FitPicture(&wide, {6, 6}));
    EXPECT_EQ(wide.Width, 10000);  // the target 6 × 0 keeps the picture
    Picture eight = MakePicture(400, 300, 8, 4);
    EXPECT_TRUE(kvt::FitPicture(&eight, {30, 30}));
    EXPECT_EQ(eight.Width, 400);  // never reduced
}

TEST(Tint, OrsTheColourIntoEveryPixel) {
    const uint32_t colour = 0x00D03E3E;  // red 0x3E, green 0x3E, blue 0xD0
    for (uint16_t bits : {24, 32}) {
        Picture p = MakePicture(5, 3, bits, 5);
        const Picture before = p;
        kvt::ApplyDisplayColour(p.View(), colour);
        const size_t c = bits / 8;
        // Walks the full stride, so the padding is checked to be unchanged as well.
        for (size_t y = 0; y < 3; ++y) {
            for (size_t i = 0; i < p.Stride; ++i) {
                const size_t at = y * p.Stride + i;
                uint8_t expected = before.Bits[at];
                if (i < 5 * c) {
                    const size_t ch = i % c;
                    // Pixels are stored blue, green, red, while the colour value has red in its
                    // lowest byte. The fourth byte of a 32-bit pixel gets nothing.
                    expected |= ch == 0 ? 0xD0 : ch == 1 ? 0x3E : ch == 2 ? 0x3E : 0;
                }
                EXPECT_EQ(p.Bits[at], expected) << bits << " bits, byte " << at;
            }
        }
    }
    Picture sixteen = MakePicture(3, 2, 16, 6);
    // Starts from zero, so that the OR leaves exactly the packed colour.
    std::fill(sixteen.Bits.begin(), sixteen.Bits.end(), 0);
    kvt::ApplyDisplayColour(sixteen.View(), colour);
    // Five bits per channel, red on top: 0x3E >> 3 is 7 and 0xD0 >> 3 is 26, which packs to
    // 0x1CFA.
    const uint16_t expected = (0x3E >> 3) << 10 | (0x3E >> 3) << 5 | (0xD0 >> 3);
    for (size_t x = 0; x < 3; ++x)
        EXPECT_EQ(sixteen.Bits[2 * x] | sixteen.Bits[2 * x + 1] << 8, expected);
    EXPECT_EQ(sixteen.Bits[6], 0);  // padding
    // A depth of 8 bits is left untouched.
    Picture eight = MakePicture(4, 2, 8, 6);
    const Picture before = eight;
    kvt::ApplyDisplayColour(eight.View(), colour);
    EXPECT_EQ(eight.Bits, before.Bits);
}

TEST(Frame, Geometry) {
    Size box;
    EXPECT_TRUE(kvt::ThumbnailBox({96, 96}, {240, 128}, &box));
    EXPECT_EQ(box, (Size{94, 94}));
    // A requested size of 0 × 0 stands for the picture's own size; the box is 2 less on each side,
    // leaving room for the frame.
    EXPECT_TRUE(kvt::ThumbnailBox({0, 0}, {240, 128}, &box));
    EXPECT_EQ(box, (Size{238, 126}));
    EXPECT_TRUE(kvt::ThumbnailBox({8, 8}, {0, 0}, &box));
    EXPECT_EQ(box, (Size{6, 6}));
    // The smallest side accepted is 8, giving a box of 6; here 7 would leave 5. The limit applies
    // equally to a size taken from the picture, as with 6 × 100 below.
    EXPECT_FALSE(kvt::ThumbnailBox({7, 96}, {240, 128}, &box));
    EXPECT_FALSE(kvt::ThumbnailBox({96, 7}, {240, 128}, &box));
    EXPECT_FALSE(kvt::ThumbnailBox({0, 0}, {6, 100}, &box));
    EXPECT_FALSE(kvt::ThumbnailBox({0, 0}, {0, 0}, &box));
    EXPECT_FALSE(kvt::ThumbnailBox({-96, 96}, {240, 128}, &box));

    const kvt::FrameLayout f = kvt::FrameFor({94, 50});
    EXPECT_EQ(f.Bitmap, (Size{96, 52}));
    EXPECT_EQ(f.X, 1);
    EXPECT_EQ(f.Y, 1);
    EXPECT_EQ(f.Picture, (Size{94, 50}));
    // With no picture only the frame's own pixels remain.
    EXPECT_EQ(kvt::FrameFor({0, 0}).Bitmap, (Size{2, 2}));
}

// The whole thumbnail in memory: 240 × 128 "LCD2" 202 with colour 0 into 96.
TEST(Thumbnail, TypicalPage) {
    const uint32_t window = 0x00F0E0D0;
    struct Case {
        const char* Magic;
        uint32_t Version;
        uint32_t Colour;
        uint32_t Tint;  // 0: none
    };
    // The page's colour counts only for version 202 and when it isn't 0. Version 202 without a
    // colour and version 201 get the fixed tint; the older pages get none.
    for (const Case& c : {Case{"LCD2", 202, 0, 0x00D03E3E}, Case{"LCD2", 202, 0x00102030, 0x00102030},
                          Case{"LCD2", 201, 0x00102030, 0x00D03E3E}, Case{"LCD2", 200, 0x00102030, 0},
                          Case{"LCDP", 100, 0x00102030, 0}}) {
        SCOPED_TRACE(std::string(c.Magic) + " " + std::to_string(c.Version));
        kvt_test::PageSpec spec;
        std::memcpy(spec.Magic, c.Magic, 4);
        spec.Version = c.Version;
        spec.Colour = c.Colour;
        spec.Bmp = kvt_test::BmpSpec();
        spec.Bmp->Width = 240;
        spec.Bmp->Height = 128;
        // The tint is ORed in, so on black pixels the result is the tint itself.
        spec.Bmp->Pixels.assign(kvt_test::NaturalBytes(*spec.Bmp), 0);  // black
        const std::vector<uint8_t> bytes = kvt_test::WritePage(spec);
        kvt::MemorySource src(bytes.data(), bytes.size());
        kvt::PageData page;
        kvt::MemoryPicture store;
        ASSERT_TRUE(kvt::LoadPage(src, &page, store));
        Picture out;
        ASSERT_EQ(kvt::MakeThumbnail(page, &store.Image, {96, 96}, window, &out), kvt::ThumbnailResult::Made);
        EXPECT_EQ(out.Width, 96);
        // Negative, so the thumbnail is top-down and y = 0 in the loop is its top row. 240 × 128
        // fits as 94 × 50, and the frame adds 2.
        EXPECT_EQ(out.Height, -52);
        for (int y = 0; y < 52; ++y) {
            for (int x = 0; x < 96; ++x) {
                const bool frame = x == 0 || y == 0 || x == 95 || y == 51;
                const uint8_t* p = &out.Bits[static_cast<size_t>(y) * out.Stride + 4 * x];
                const uint32_t expected = frame ? window : c.Tint;
                // A uniform picture reduces to its value or, where the weights
                // fall a little short of the scale, one less.
                for (int ch = 0; ch < 3; ++ch) {
                    // Byte 0 of a pixel is compared with bits 16 to 23, so 0x00F0E0D0 is expected
                    // in memory as F0, E0, D0.
                    const int e = (expected >> (8 * (2 - ch))) & 0xFF;
                    ASSERT_LE(p[ch], e) << x << "," << y;
                    // The frame is never resampled and must match exactly; inside, 0x3E may come
                    // out as 0x3D.
                    ASSERT_GE(p[ch], frame || e == 0 ? e : e - 1) << x << "," << y;
                }
                ASSERT_EQ(p[3], 0);
            }
        }
    }
}

TEST(Thumbnail, SmallAndMissingPictures) {
    Picture none;
    Picture out;
    kvt::PageData page;
    page.PageVersion = 202;
    // The output is filled although the result isn't Made: a 2 × 2 bitmap in the window colour.
    EXPECT_EQ(kvt::MakeThumbnail(page, &none, {96, 96}, 0x123456, &out), kvt::ThumbnailResult::NoPicture);
    EXPECT_EQ(out.Width, 2);
    EXPECT_EQ(out.Height, -2);
    for (size_t i = 0; i < out.Bits.size(); i += 4)
        EXPECT_EQ(out.Bits[i], 0x12);
    Picture small = MakePicture(100, 60, 24, 1);
    EXPECT_EQ(kvt::MakeThumbnail(page, &small, {7, 96}, 0, &out), kvt::ThumbnailResult::TooSmall);
    Picture narrow = MakePicture(6, 60, 24, 1);
    EXPECT_EQ(kvt::MakeThumbnail(page, &narrow, {0, 0}, 0, &out), kvt::ThumbnailResult::TooSmall);
    // At its own size: fitted into its size less 2.
    Picture own = MakePicture(100, 60, 24, 1);
    // The box is 98 × 58, so with its frame the thumbnail can't exceed the original size.
    ASSERT_EQ(kvt::MakeThumbnail(page, &own, {0, 0}, 0, &out), kvt::ThumbnailResult::Made);
    EXPECT_LE(out.Width, 100);
    EXPECT_LE(-out.Height, 60);
    // 8 bits larger than the box: framed at its own size.
    Picture eight = MakePicture(200, 100, 8, 1);
    // Since 8 bits can't be reduced, the output is larger than the 96 asked for, and callers must
    // go by its own size.
    ASSERT_EQ(kvt::MakeThumbnail(page, &eight, {96, 96}, 0, &out), kvt::ThumbnailResult::Made);
    EXPECT_EQ(out.Width, 202);
    EXPECT_EQ(out.Height, -102);
}
