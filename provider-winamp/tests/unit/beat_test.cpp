/*
 * Checks the step that turns a beat level into a shown level, a lit count and a percentage, and
 * LitBars, which turns the count into bars. StepBeat takes the peak and the highest level by
 * pointer and updates them, so tests of a sequence share both across calls while tests of single
 * levels start them afresh.
 */
#include "provider-winamp/beat.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

constexpr int32_t HALF_WIDTH = 80;

TEST(Beat, SteadyLevelsWithoutPeak) {
    // The lit counts fit shown x 80 / 128, rounded down and at least 1: 63 gives 39, and -79 gives
    // 1. With the maximum at 100, the percentage equals the shown level, and negative levels give
    // 0.
    struct Case {
        int32_t level, shown, lit, bars, percent;
    } cases[] = {
        {1, 14, 8, 1, 14},    {10, 63, 39, 4, 63}, {13, 69, 43, 5, 69}, {80, 71, 44, 5, 71},
        {88, 9, 5, 1, 9},     {100, 9, 5, 1, 9},   {112, 9, 5, 1, 9},   {113, -79, 1, 1, 0},
        {128, -191, 1, 1, 0}, {0, 0, 1, 1, 0},     {-5, -5, 1, 1, 0},
    };
    for (const Case& c : cases) {
        int32_t peak = INT32_MIN / 2;  // low enough not to hold anything up
        uint16_t max = kvw::BEAT_LEVEL_MAX_START;
        const kvw::BeatStep s = kvw::StepBeat(c.level, &peak, &max, HALF_WIDTH);
        EXPECT_EQ(c.shown, s.Shown) << c.level;
        EXPECT_EQ(c.lit, s.Lit) << c.level;
        EXPECT_EQ(c.bars, kvw::LitBars(s.Lit)) << c.level;
        EXPECT_EQ(c.percent, s.Percent) << c.level;
        EXPECT_EQ(100, max) << c.level;
    }
}

// The steps build on each other through peak and max. Level 100 alone would show 9, but the peak
// of 165 falls to 155 and is shown instead: 155 x 100 / 165 gives 93 percent.
TEST(Beat, PeakFallsByTenPerMessage) {
    struct Step {
        int32_t level, shown, percent, bars, peakAfter;
    } steps[] = {
        {50, 165, 100, 11, 165},                                             // the highest level seen becomes 165
        {100, 155, 93, 10, 155}, {100, 145, 87, 9, 145}, {0, 0, 0, 1, 145},  // a level of 0 leaves the peak
        {128, 135, 81, 9, 135},
    };
    int32_t peak = 0;
    uint16_t max = kvw::BEAT_LEVEL_MAX_START;
    for (const Step& st : steps) {
        const kvw::BeatStep s = kvw::StepBeat(st.level, &peak, &max, HALF_WIDTH);
        EXPECT_EQ(st.shown, s.Shown) << st.level;
        EXPECT_EQ(st.percent, s.Percent) << st.level;
        EXPECT_EQ(st.bars, kvw::LitBars(s.Lit)) << st.level;
        EXPECT_EQ(st.peakAfter, peak) << st.level;
    }
    EXPECT_EQ(165, max);
}

TEST(Beat, FirstMessageOfTopLevelShowsFallenPeak) {
    int32_t peak = 0;
    uint16_t max = kvw::BEAT_LEVEL_MAX_START;
    // Level 128 alone would show -191. The peak has fallen from 0 to -10, which is higher, so -10
    // is shown.
    const kvw::BeatStep s = kvw::StepBeat(128, &peak, &max, HALF_WIDTH);
    EXPECT_EQ(-10, s.Shown);
    EXPECT_EQ(0, s.Percent);
    EXPECT_EQ(1, kvw::LitBars(s.Lit));
    EXPECT_EQ(-10, peak);
}

TEST(Beat, HighestLevelUsesLow16Bits) {
    uint16_t max = kvw::BEAT_LEVEL_MAX_START;
    int32_t peak = 0x1FFFF;  // shown 0x1FFFF - 10 = 0x1FFF5: low 16 bits 0xFFF5
    kvw::BeatStep s = kvw::StepBeat(100, &peak, &max, HALF_WIDTH);
    EXPECT_EQ(0x1FFF5, s.Shown);
    EXPECT_EQ(0xFFF5, max);
    // The percentage divides the whole shown level by the shortened maximum: 131061 x 100 / 65525
    // gives 200, so it can exceed 100.
    EXPECT_EQ(static_cast<int32_t>(0x1FFF5u * 100u / 0xFFF5u), s.Percent);
    // A shown level whose low bits stay below the maximum leaves it.
    peak = 0x10009 + 10;
    s = kvw::StepBeat(100, &peak, &max, HALF_WIDTH);
    EXPECT_EQ(0xFFF5, max);
    EXPECT_EQ(static_cast<int32_t>(0x10009u * 100u / 0xFFF5u), s.Percent);
}

TEST(Beat, ExtremeLevelsSaturate) {
    struct Case {
        int32_t level, peak, shown, peakAfter;
    } cases[] = {
        // (100 - level) x 8 saturates; v x w + 9 saturates to INT32_MIN; the peak holds.
        {INT32_MAX, 0, -10, -10},
        {INT32_MAX, INT32_MIN, INT32_MIN, INT32_MIN},  // the peak cannot fall below INT32_MIN
        {INT32_MIN, 5, INT32_MIN, 5},                  // levels <= 0 are shown as they are
        {1, INT32_MAX, INT32_MAX - 10, INT32_MAX - 10},
    };
    for (const Case& c : cases) {
        int32_t peak = c.peak;
        uint16_t max = kvw::BEAT_LEVEL_MAX_START;
        const kvw::BeatStep s = kvw::StepBeat(c.level, &peak, &max, HALF_WIDTH);
        EXPECT_EQ(c.shown, s.Shown) << c.level << "/" << c.peak;
        EXPECT_EQ(c.peakAfter, peak) << c.level << "/" << c.peak;
        EXPECT_GE(s.Lit, 1);
        EXPECT_LE(kvw::LitBars(s.Lit), kvw::BEAT_BARS);
    }
    // 80 x (INT32_MAX - 10) is taken whole: no wrap to a negative count.
    int32_t peak = INT32_MAX;
    uint16_t max = kvw::BEAT_LEVEL_MAX_START;
    // 2147483637 x 80 needs more than 32 bits; divided by 128 it gives 1342177273.
    EXPECT_EQ(1342177273, kvw::StepBeat(1, &peak, &max, HALF_WIDTH).Lit);
}

TEST(Beat, LitBarsFromCount) {
    // One bar per started ten, capped at 11: 10 gives 1, 11 gives 2 and 1000 gives 11. A count of
    // 0 gives no bar.
    struct Case {
        int32_t n;
        int bars;
    } cases[] = {{1, 1}, {10, 1}, {11, 2}, {20, 2}, {21, 3}, {100, 10}, {101, 11}, {103, 11}, {1000, 11}, {0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(c.bars, kvw::LitBars(c.n)) << c.n;
}

}  // namespace
