// The picture definitions against the layout rules they must follow.
#include "provider-winamp/pictures.h"

#include <gtest/gtest.h>

#include "provider-winamp/beat.h"

namespace {

// Adds up the pixel values, which is a count only because a pixel is 0 or 1.
int LitCount(const kvw::Raster& r) {
    int n = 0;
    for (uint8_t p : r.Pixels)
        n += p;
    return n;
}

// Both ends of the column and row ranges belong to the bar. The left and right bar of the same k
// share their rows, so one pair of row limits serves both runs.
bool InsideSomeBar(int x, int y) {
    for (const kvw::BarColumns* run : {kvw::RIGHT_BARS, kvw::LEFT_BARS})
        for (int k = 0; k < kvw::BEAT_RUN_BARS; ++k)
            if (x >= run[k].Begin && x <= run[k].End && y >= kvw::BarTop(k) && y <= kvw::BarBottom(k)) return true;
    return false;
}

TEST(Pictures, BarColumnsFollowTheDrawingRule) {
    // The drawing steps outwards from W/2: left(k + 1) = left(k) + k + 2 and
    // right(k + 1) = right(k) - (k + 2); bar k is k + 1 columns wide.
    int left = kvw::BEAT_WIDTH / 2, right = kvw::BEAT_WIDTH / 2;
    for (int k = 0; k < kvw::BEAT_RUN_BARS; ++k) {
        EXPECT_EQ(left, kvw::RIGHT_BARS[k].Begin) << k;
        EXPECT_EQ(left + k, kvw::RIGHT_BARS[k].End) << k;
        EXPECT_EQ(right - k - 1, kvw::LEFT_BARS[k].Begin) << k;
        EXPECT_EQ(right - 1, kvw::LEFT_BARS[k].End) << k;
        // mirror image about the line between columns 79 and 80
        EXPECT_EQ(kvw::BEAT_WIDTH - 1 - kvw::RIGHT_BARS[k].End, kvw::LEFT_BARS[k].Begin) << k;
        // After ten steps left is 80 + (2 + 3 + ... + 11) = 145, so the last right bar covers
        // columns 145 to 155; its mirror image covers 4 to 14.
        left += k + 2;
        right -= k + 2;
    }
    EXPECT_EQ(4, kvw::LEFT_BARS[10].Begin);
    EXPECT_EQ(155, kvw::RIGHT_BARS[10].End);
}

TEST(Pictures, BeatBaseLayout) {
    const kvw::Raster base = kvw::BeatBaseRaster();
    ASSERT_EQ(160, base.Width);
    ASSERT_EQ(33, base.Height);
    int centre = 0;
    for (int x = 0; x < base.Width; ++x)
        centre += base.At(x, 16);
    // Along the centre row the base lights the columns of every bar: 2 x (1 + 2 + ... + 11) = 132.
    // The dark columns checked next are gaps between bars, such as 81 and 84, and the margins.
    EXPECT_EQ(132, centre);
    for (int x : {0, 1, 2, 3, 78, 81, 84, 156, 159})
        EXPECT_FALSE(base.At(x, 16)) << x;
    // Guide marks two rows off bars 0 to 9, none for bar 10.
    EXPECT_TRUE(base.At(80, 13) && base.At(80, 19) && base.At(79, 13) && base.At(79, 19));
    // Bar 9 covers columns 134 to 143 and rows 6 to 26, so its marks lie in rows 4 and 28.
    EXPECT_TRUE(base.At(134, 4) && base.At(143, 28) && base.At(16, 4) && base.At(25, 28));
    EXPECT_FALSE(base.At(145, 3) || base.At(155, 29) || base.At(4, 3) || base.At(14, 29));
    // The frame.
    EXPECT_TRUE(base.At(1, 1) && base.At(3, 1) && base.At(156, 31) && base.At(158, 1));
    EXPECT_TRUE(base.At(1, 3) && base.At(1, 29) && base.At(158, 15) && !base.At(1, 4) && !base.At(158, 30));
    // 132 centre pixels, 2 x 2 x (1 + ... + 10) guide pixels, 12 + 28 frame pixels.
    EXPECT_EQ(132 + 220 + 40, LitCount(base));
    // Apart from the centre row, the base must leave the bar areas dark, since guides or frame
    // inside a bar would look like a lit part of it.
    for (int y = 0; y < base.Height; ++y)
        for (int x = 0; x < base.Width; ++x)
            if (base.At(x, y) && y != 16) EXPECT_FALSE(InsideSomeBar(x, y)) << x << "," << y;
}

TEST(Pictures, DrawnBeatPictures) {
    const kvw::Raster base = kvw::BeatBaseRaster();
    // Covers every possible count, from no lit bar to all 11 on each side.
    for (int lit = 0; lit <= kvw::BEAT_RUN_BARS; ++lit) {
        const kvw::Raster r = kvw::BeatPictureRaster(lit);
        int expected = 0;  // lit bar area
        // Bar k is k + 1 columns wide and 2k + 3 rows high, once on each side: one lit bar gives 6
        // pixels, two give 6 + 20 = 26.
        for (int k = 0; k < lit; ++k)
            expected += 2 * (k + 1) * (2 * k + 3);
        int litInBars = 0;
        for (int y = 0; y < r.Height; ++y)
            for (int x = 0; x < r.Width; ++x) {
                if (InsideSomeBar(x, y))
                    litInBars += r.At(x, y);
                else
                    EXPECT_EQ(base.At(x, y), r.At(x, y)) << lit << ": " << x << "," << y;
            }
        // With no bar lit the expected count is 0, so the centre row that the base lights inside
        // the bars has to be dark in a drawn picture.
        EXPECT_EQ(expected, litInBars) << lit;
        EXPECT_EQ(lit > 0, r.At(80, 16) && r.At(79, 16)) << lit;
        EXPECT_EQ(lit == 11, r.At(4, 5) && r.At(155, 27)) << lit;  // corners of the outermost bars
    }
}

TEST(Pictures, SmallPicturesHaveTheirSizes) {
    struct Case {
        uint16_t id;
        int w, h;
        bool dark;
    } cases[] = {
        {IDB_REPEAT, 14, 10, false},  {IDB_REPEAT_LOOP, 14, 10, false}, {IDB_REPEAT_OFF, 14, 10, true},
        {IDB_PLAY, 12, 14, false},    {IDB_PAUSE, 12, 14, false},       {IDB_STOP, 12, 14, false},
        {IDB_SHUFFLE, 14, 11, false}, {IDB_SHUFFLE_OFF, 14, 11, true},  {IDB_STEREO, 13, 9, false},
        {IDB_MONO, 13, 9, false},
    };
    for (const Case& c : cases) {
        const kvw::Raster r = kvw::PictureRaster(c.id);
        EXPECT_EQ(c.w, r.Width) << c.id;
        EXPECT_EQ(c.h, r.Height) << c.id;
        // The two "off" pictures are entirely dark, but they keep the size of their lit
        // counterparts.
        EXPECT_EQ(c.dark, LitCount(r) == 0) << c.id;
    }
    EXPECT_FALSE(kvw::PictureRaster(IDB_REPEAT) == kvw::PictureRaster(IDB_REPEAT_LOOP));
    // 99 and 111 lie just outside the picture ids 100 to 110 and must give an empty raster.
    EXPECT_EQ(0, kvw::PictureRaster(99).Width);
    EXPECT_EQ(0, kvw::PictureRaster(111).Width);
}

}  // namespace
