/*
 * Checks the two decoders on short, exact, overlong and null input. The status decoder takes a
 * whole record or nothing, while the text decoder shortens.
 */
#include "protocol/infoserver.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(Records, PlayerStatusNeedsWholeRecord) {
    int32_t raw[12] = {75, 1, 0, 10, 3, 240, 61, 1, 44, 192, 2, 99};
    kv::PlayerStatus s;
    // The pattern makes even a partial copy visible after a refused call.
    std::memset(&s, 0x5A, sizeof s);
    kv::PlayerStatus untouched = s;
    // One byte less than the 44-byte record.
    EXPECT_FALSE(kv::DecodePlayerStatus(raw, 43, &s));
    EXPECT_EQ(0, std::memcmp(&s, &untouched, sizeof s));
    EXPECT_FALSE(kv::DecodePlayerStatus(nullptr, 44, &s));
    ASSERT_TRUE(kv::DecodePlayerStatus(raw, sizeof raw, &s));  // longer: first 44 bytes
    EXPECT_EQ(75, s.Volume);
    EXPECT_EQ(240, s.TrackLength);
    EXPECT_EQ(2, s.Channels);
}

TEST(Records, TextStopsAtNulEndOrLimit) {
    // The sizes count bytes and may include the NUL: "Long text" has size 10, and max 4 cuts it to
    // "Long".
    struct Case {
        const char* bytes;
        uint32_t size;
        std::size_t max;
        const char* expected;
    } cases[] = {
        {"Title\0junk", 11, 255, "Title"}, {"", 1, 255, ""},  {"Unterminated", 5, 255, "Unter"},
        {"Long text", 10, 4, "Long"},      {"x", 0, 255, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, kv::DecodeText(c.bytes, c.size, c.max)) << c.bytes;
    EXPECT_EQ("", kv::DecodeText(nullptr, 20, 255));
}

}  // namespace
