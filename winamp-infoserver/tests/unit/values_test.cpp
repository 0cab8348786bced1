/*
 * Tests how raw answers from Winamp become values for the client: stream titles are filtered,
 * numbers clamped and scaled, and tag buffers cut to text. The rows lean on the edges, such as
 * negative answers, INT_MAX and a buffer without a NUL.
 */
#include "winamp-infoserver/values.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

namespace {

TEST(StreamTitle, FilterTable) {
    struct Case {
        const char* title;
        bool kept;
    } cases[] = {
        {"Radio One [Connecting]", false},
        {"Station [ICY 200] OK", false},
        {"[Buffer: 42%] Station", false},
        {"Station [ICY 404] Not Found", true},
        {"Station [ICY 404] [Buffer: 10%]", false},  // [ICY 4 goes on to the later steps
        {"HTTP://stream.example/live", false},
        {"hTtP", false},
        {"Xhttp://stream.example", true},
        {" http://stream.example", true},
        {"[connecting]", true},  // steps 1 to 3 compare letter case exactly
        {"[icy 200]", true},
        {"[Buffer:5]", true},
        {"htt", true},
        {"Artist - Song", true},
        {"", true},
    };
    // A rejected title turns into the empty string, so the row with an empty title reads the same
    // either way.
    for (const Case& c : cases)
        EXPECT_EQ(c.kept ? std::string(c.title) : std::string(), kv::FilterStreamTitle(c.title)) << c.title;
}

// Scaling truncates: 127 * 100 / 255 is 49.8 and gives 49. Clamping to 0..255 comes first, so
// INT_MAX gives 100.
TEST(Values, VolumeClampedThenScaled) {
    struct Case {
        int32_t answer;
        uint32_t percent;
    } cases[] = {{255, 100}, {128, 50},  {127, 49},      {0, 0},  {1, 0},
                 {3, 1},     {256, 100}, {INT_MAX, 100}, {-1, 0}, {INT_MIN, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(c.percent, kv::VolumePercent(c.answer)) << c.answer;
}

TEST(Values, PositionAndLength) {
    EXPECT_EQ(0, kv::PositionSeconds(999));
    EXPECT_EQ(1, kv::PositionSeconds(1000));
    // Negative positions give 0; plain division would turn INT_MIN into -2147483.
    EXPECT_EQ(0, kv::PositionSeconds(-1));
    EXPECT_EQ(2147483, kv::PositionSeconds(INT_MAX));
    EXPECT_EQ(0, kv::PositionSeconds(INT_MIN));
    EXPECT_EQ(0, kv::TrackLengthSeconds(-1));
    EXPECT_EQ(240, kv::TrackLengthSeconds(240));
}

TEST(Values, TagBufferReadsToNulOrLimit) {
    char buffer[256];
    std::memset(buffer, 'a', sizeof buffer);  // Winamp wrote no NUL at all
    // The limit of 255 leaves the buffer's last byte out even when no NUL ends the text.
    EXPECT_EQ(std::string(255, 'a'), kv::TagBufferText(buffer, 255));
    buffer[3] = '\0';
    EXPECT_EQ("aaa", kv::TagBufferText(buffer, 255));
    buffer[0] = '\0';
    EXPECT_EQ("", kv::TagBufferText(buffer, 255));
    EXPECT_EQ("", kv::TagBufferText(nullptr, 255));
}

}  // namespace
