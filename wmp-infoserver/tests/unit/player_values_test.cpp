/*
 * Checks the value conversions through tables of inputs and expected results, without a player or
 * a window. The rows gather at the edges: just inside and outside the 32-bit and 64-bit ranges,
 * states on both sides of 1 to 11, and texts with no digits. Each loop prints the failing input,
 * so a broken row can be found from the output.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "protocol/infoserver.h"
#include "wmp-infoserver/player_values.h"

namespace wmpdeck {
namespace {

// -2147483649 becomes 2147483647 because its low 32 bits are 0x7FFFFFFF. The two values at 2^63
// both give 0 for different reasons: the positive one is rejected as out of range, while the
// negative one converts and has only zeros in its low half.
TEST(PlayerValuesTest, WholeSecondsTruncateTowardZeroAndNeverConvertUndefined) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double seconds;
        int32_t expected;
    } cases[] = {
        {245.9, 245},
        {12.99, 12},
        {0.7, 0},
        {-0.7, 0},
        {-3.5, -3},
        {31.6, 31},
        {2147483647.9, 2147483647},
        {4294967296.0 + 5.5, 5},  // the low 32 bits of the 64-bit value
        {-2147483649.0, 2147483647},
        {std::nan(""), 0},
        {inf, 0},
        {-inf, 0},
        {1e19, 0},
        {-1e19, 0},
        {9223372036854775808.0, 0},
        {-9223372036854775808.0, 0},
        {std::numeric_limits<double>::max(), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, WholeSeconds(c.seconds)) << c.seconds;
}

// States outside 1 to 11 pass through as status but give notice 0, so both columns are needed to
// tell them apart.
TEST(PlayerValuesTest, PlayStatesMapToTheStatusAndToTheirNotice) {
    const struct {
        int32_t playerState;
        int32_t status;
        int32_t notice;
    } cases[] = {
        {0, 0, 0},
        {1, kv::PLAY_STOPPED, kv::ISE_STOP},
        {2, kv::PLAY_PAUSED, kv::ISE_PAUSE},
        {3, kv::PLAY_PLAYING, kv::ISE_PLAY},
        {4, kv::PLAY_PLAYING, kv::ISE_PLAY},
        {5, kv::PLAY_PLAYING, kv::ISE_PLAY},
        {6, kv::PLAY_PLAYING, kv::ISE_PLAY},
        {7, kv::PLAY_PAUSED, kv::ISE_PAUSE},
        {8, kv::PLAY_STOPPED, kv::ISE_STOP},
        {9, kv::PLAY_PLAYING, kv::ISE_PLAY},
        {10, kv::PLAY_STOPPED, kv::ISE_STOP},
        {11, kv::PLAY_PLAYING, kv::ISE_PLAY},
        {12, 12, 0},
        {-1, -1, 0},
        {INT32_MIN, INT32_MIN, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.status, StatusPlayState(c.playerState)) << c.playerState;
        EXPECT_EQ(c.notice, PlayStateNotice(c.playerState)) << c.playerState;
    }
}

// Only a number at the start counts, so "k320" gives 0 while " 96kbps" gives 96. The long digit
// strings would overflow 64 bits if the value were not capped while parsing.
TEST(PlayerValuesTest, BitRateIsTheLeadingDecimalNumberSaturated) {
    const struct {
        const char* text;
        int32_t expected;
    } cases[] = {
        {"320", 320},
        {" 96kbps", 96},
        {"\t\n 128", 128},
        {"", 0},
        {"abc", 0},
        {"k320", 0},
        {nullptr, 0},
        {"+64", 64},
        {"-5", -5},
        {"-", 0},
        {"2147483647", INT32_MAX},
        {"2147483648", INT32_MAX},
        {"99999999999999999999999", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"-2147483649", INT32_MIN},
        {"-99999999999999999999999", INT32_MIN},
        {"128000", 128000},  // the player's own unit, unscaled
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, ParseBitRate(c.text)) << (c.text ? c.text : "(null)");
}

// All four combinations are covered; with both flags set, loop wins.
TEST(PlayerValuesTest, RepeatFieldPrefersLoop) {
    EXPECT_EQ(0, RepeatField(false, false));
    EXPECT_EQ(1, RepeatField(true, false));
    EXPECT_EQ(2, RepeatField(false, true));
    EXPECT_EQ(2, RepeatField(true, true));
}

TEST(PlayerValuesTest, ConversionLengthIsBoundedSoThatTheResultFitsAnInt) {
    EXPECT_EQ(0, ConvertibleLength(0));
    EXPECT_EQ(1, ConvertibleLength(1));
    EXPECT_EQ(100000, ConvertibleLength(100000));
    EXPECT_EQ(INT_MAX / 4, ConvertibleLength(INT_MAX / 4));
    EXPECT_EQ(0, ConvertibleLength(static_cast<std::size_t>(INT_MAX / 4) + 1));
    // The largest size_t would turn into -1 if it were narrowed to int before the comparison.
    EXPECT_EQ(0, ConvertibleLength(static_cast<std::size_t>(-1)));
}

}  // namespace
}  // namespace wmpdeck
