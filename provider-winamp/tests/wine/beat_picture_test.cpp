// The drawn beat picture, read back pixel for pixel, and the ownership of
// every picture the provider replaces.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "protocol/infoserver.h"
#include "provider-winamp/beat.h"
#include "provider-winamp/pictures.h"
#include "provider-winamp/resource.h"
#include "provider-winamp/tests/wine/served_provider.h"

namespace {

// Posts beat levels from the scripted server and compares the picture and percentage in the items
// with what the shared beat functions compute for the same levels. Ownership is followed by
// keeping old handles and asking GetObjectType about them, which answers 0 once a picture is
// deleted. The provider replaces its drawn picture with each beat, returns to the loaded base on a
// check or a lost server, and deletes both on unload. Attach has to come before the first Beat.
class BeatTest : public kvwtest::ServedProviderTest {
protected:
    // A negative level travels as its 32-bit two's complement pattern. The fence makes sure the
    // message is handled before the caller reads an item.
    void Beat(int32_t level) {
        ASSERT_TRUE(server_.Remote().Post(kv::WM_INFOSERVER_VALUE, kv::ISD_BEAT, static_cast<uint32_t>(level)));
        ASSERT_TRUE(fence_.Pass());
    }
    HBITMAP Picture() const { return host_.Bitmap("Beat visualization"); }
};

TEST_F(BeatTest, DrawnPicturesMatchPixelForPixel) {
    Attach();
    const HBITMAP base = Picture();
    ASSERT_EQ(IDB_BEAT_BASE, kvwtest::WhichPicture(base));
    // 50 lights all bars; 100 then lets the peak fall by 10 per message down
    // to 15, then 9: every count of lit bars from 11 to 1.
    std::vector<int32_t> levels = {50};
    // Sixteen messages are needed: from 165 the peak takes fifteen to go from 155 down to 15, and
    // the last gives 9.
    for (int i = 0; i < 16; ++i)
        levels.push_back(100);
    levels.insert(levels.end(), {0, 128, 1});
    int32_t peak = 0;
    uint16_t max = kvw::BEAT_LEVEL_MAX_START;
    std::set<int> barsSeen;
    for (int32_t level : levels) {
        // peak and max mirror the state the provider keeps between beats. The model has to step
        // once for each posted level, in the same order and from the same start, or the two drift
        // apart.
        const kvw::BeatStep step = kvw::StepBeat(level, &peak, &max, kvw::BEAT_WIDTH / 2);
        const int bars = kvw::LitBars(step.Lit);
        barsSeen.insert(bars);
        Beat(level);
        SCOPED_TRACE("level " + std::to_string(level) + ", shown " + std::to_string(step.Shown));
        EXPECT_EQ(step.Percent, host_.Int("Beat level (%)"));
        const HBITMAP drawn = Picture();
        ASSERT_NE(nullptr, drawn);
        ASSERT_NE(base, drawn);
        BITMAP bm = {};
        ASSERT_EQ(static_cast<int>(sizeof bm), GetObjectA(drawn, sizeof bm, &bm));
        EXPECT_EQ(1, bm.bmBitsPixel);
        EXPECT_EQ(1, bm.bmPlanes);
        const kvw::Raster got = kvwtest::ReadRaster(drawn);
        const kvw::Raster want = kvw::BeatPictureRaster(bars);
        ASSERT_EQ(want.Width, got.Width);
        ASSERT_EQ(want.Height, got.Height);
        int wrong = 0;
        // wrong rises for each differing pixel, but the first five alone are reported, so a
        // shifted picture does not flood the output.
        for (int y = 0; y < want.Height; ++y)
            for (int x = 0; x < want.Width; ++x)
                if (want.At(x, y) != got.At(x, y) && ++wrong <= 5) ADD_FAILURE() << "pixel " << x << "," << y;
        EXPECT_EQ(0, wrong) << bars << " bars";
    }
    EXPECT_EQ(11u, barsSeen.size());
    // The highest shown level, 165, came from level 50.
    EXPECT_EQ(165, max);
}

TEST_F(BeatTest, ReplacedPicturesAreDeletedAndTheBaseStays) {
    Attach();
    const HBITMAP base = Picture();
    ASSERT_EQ(IDB_BEAT_BASE, kvwtest::WhichPicture(base));
    HBITMAP previous = base;
    int notDeleted = 0;
    for (int i = 0; i < 1000; ++i) {
        // 37 and 140 share no factor, so 1000 rounds reach every level from -5 to 134: i = 0 gives
        // -5, i = 1 gives 32, i = 4 gives 3.
        Beat((i * 37) % 140 - 5);
        const HBITMAP now = Picture();
        ASSERT_NE(nullptr, now);
        ASSERT_NE(previous, now);
        // In the first round previous is the base, which has to survive, so it is left out of the
        // count.
        if (previous != base && GetObjectType(previous) != 0) ++notDeleted;
        ASSERT_EQ(static_cast<DWORD>(OBJ_BITMAP), GetObjectType(base)) << i;
        previous = now;
    }
    EXPECT_EQ(0, notDeleted);
    const int32_t percent = host_.Int("Beat level (%)");
    // A check puts the base back and deletes the last drawn picture; the
    // percentage stays.
    host_.Check();
    EXPECT_EQ(base, Picture());
    EXPECT_EQ(0u, GetObjectType(previous));
    EXPECT_EQ(percent, host_.Int("Beat level (%)"));
    EXPECT_EQ(static_cast<DWORD>(OBJ_BITMAP), GetObjectType(base));
    // Losing the server does the same.
    Beat(50);
    previous = Picture();
    ASSERT_NE(base, previous);
    ASSERT_TRUE(server_.Remote().Post(0, kv::ISC_DROP, 0));
    ASSERT_TRUE(fence_.Pass());
    EXPECT_EQ(base, Picture());
    EXPECT_EQ(0u, GetObjectType(previous));
    EXPECT_EQ(static_cast<DWORD>(OBJ_BITMAP), GetObjectType(base));
}

TEST_F(BeatTest, UnloadDeletesEveryPicture) {
    Attach();
    const HBITMAP base = Picture();
    Beat(80);
    const HBITMAP drawn = Picture();
    ASSERT_NE(base, drawn);
    std::vector<HBITMAP> held = {base, drawn};
    for (const char* item : {"State", "Repeat", "Shuffle", "Channels"})
        held.push_back(host_.Bitmap(item));
    // The handles must be live now, or the zeros after the unload would prove nothing.
    for (HBITMAP b : held)
        ASSERT_EQ(static_cast<DWORD>(OBJ_BITMAP), GetObjectType(b));
    host_.Unload();
    for (HBITMAP b : held)
        EXPECT_EQ(0u, GetObjectType(b));
}

TEST_F(BeatTest, BeatBeforeThePicturesAreLoaded) {
    Attach(false);
    Beat(50);
    EXPECT_EQ(100, host_.Int("Beat level (%)"));
    EXPECT_EQ(nullptr, Picture());
    Beat(100);
    // Level 50 showed 165 and set the maximum; the peak then fell by 10 to 155, and 155 of 165 is
    // 93.9, cut to 93.
    EXPECT_EQ(93, host_.Int("Beat level (%)"));  // the peak and the maximum went on
    EXPECT_EQ(nullptr, Picture());
}

}  // namespace
