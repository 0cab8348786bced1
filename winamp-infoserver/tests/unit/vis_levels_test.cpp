/*
 * Tests the arithmetic that turns an analyser block of signed bytes into spectrum bands and a beat
 * level, and the decay of those bands. Bytes just outside the range read get large values, so an
 * index off by one changes the result.
 */
#include "winamp-infoserver/vis_levels.h"

#include <gtest/gtest.h>

#include <cstring>

#include "protocol/infoserver.h"

namespace {

// A negative first byte is taken as it is, whatever the second holds; otherwise the larger of the
// two wins. So -5 and 100 give -5, but 5 and 100 give 100.
TEST(Spectrum, EachBandFromItsPair) {
    struct Case {
        int8_t a, b, band;
    } cases[] = {{-5, 100, -5}, {5, 100, 100}, {100, 5, 100}, {-3, -1, -3},
                 {0, -1, 0},    {0, 1, 1},     {7, 7, 7},     {-128, 127, -128}};
    for (const Case& c : cases) {
        int8_t p[kv::ANALYSER_BLOCK_SIZE] = {};
        int8_t bands[kv::SPECTRUM_BANDS] = {};
        p[37 * 2 + 1] = c.a;  // the last band reads p[75] and p[76]
        p[37 * 2 + 2] = c.b;
        kv::SpectrumFromAnalyser(p, bands);
        EXPECT_EQ(c.band, bands[37]) << int(c.a) << " " << int(c.b);
    }
}

TEST(Spectrum, ReadsBytesOneToSeventySix) {
    int8_t p[kv::ANALYSER_BLOCK_SIZE];
    for (size_t k = 0; k < sizeof p; ++k)
        p[k] = static_cast<int8_t>(k);
    p[0] = 120;   // not looked at
    p[77] = 127;  // nor this
    int8_t bands[kv::SPECTRUM_BANDS];
    kv::SpectrumFromAnalyser(p, bands);
    // Band i takes the larger of p[2i+1] and p[2i+2], here 2i+2: 2 for band 0, 76 for band 37.
    for (size_t i = 0; i < kv::SPECTRUM_BANDS; ++i)
        EXPECT_EQ(int(2 * i + 2), bands[i]) << i;
}

TEST(Spectrum, DecayLowersOnlyPositiveLevels) {
    int8_t bands[kv::SPECTRUM_BANDS];
    std::memset(bands, 0, sizeof bands);
    bands[0] = 3;
    bands[1] = 0;
    bands[2] = -2;
    bands[37] = 1;
    kv::DecaySpectrum(bands);
    EXPECT_EQ(2, bands[0]);
    EXPECT_EQ(0, bands[1]);
    EXPECT_EQ(-2, bands[2]);
    EXPECT_EQ(0, bands[37]);
    kv::DecaySpectrum(bands);
    EXPECT_EQ(0, bands[37]);
}

TEST(Beat, LargestMagnitudeOfBytesTwoToNine) {
    int8_t p[kv::ANALYSER_BLOCK_SIZE] = {};
    const int8_t window[8] = {3, -128, 7, 0, 0, 0, 0, 0};
    std::memcpy(p + 2, window, sizeof window);
    p[10] = 100;
    p[0] = p[1] = 127;
    // The magnitude of -128 is 128, which an int8_t cannot hold, so it has to be widened before
    // the sign is dropped.
    EXPECT_EQ(128u, kv::BeatLevel(p));
    p[3] = 0;
    EXPECT_EQ(7u, kv::BeatLevel(p));
    p[9] = -50;
    EXPECT_EQ(50u, kv::BeatLevel(p));
    std::memset(p, 0, sizeof p);
    EXPECT_EQ(0u, kv::BeatLevel(p));
}

}  // namespace
