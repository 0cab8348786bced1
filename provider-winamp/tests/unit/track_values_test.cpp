/*
 * Checks how a player status record becomes item values: the length shown, its text, the
 * percentage and the picture ids. The helper functions are tested one by one first; the last test
 * then runs three records through ApplyStatus on one set of values, because some fields carry over
 * from the record before.
 */
#include "provider-winamp/track_values.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "provider-winamp/resource.h"

namespace {

TEST(FormatPlayTime, TextsOfTheLengthTable) {
    // -1, -2 and -3 have fixed texts. Other negative values keep 0 hours and are split into
    // minutes and seconds only: -65 gives -1 and -5, and INT32_MIN gives -35791394 and -8.
    struct Case {
        int32_t seconds;
        const char* text;
    } cases[] = {
        {0, "00:00:00"},
        {59, "00:00:59"},
        {3599, "00:59:59"},
        {3600, "01:00:00"},
        {360000, "100:00:00"},
        {-5, "00:00:-5"},
        {-65, "00:-1:-5"},
        {-1, "--:--:--"},
        {-2, "        "},
        {-3, "[stream]"},
        {-4, "00:00:-4"},
        {61, "00:01:01"},
        {INT32_MIN, "00:-35791394:-8"},
        {INT32_MAX, "596523:14:07"},
        // 16 characters: cut to the 15 that fit beside the NUL.
        {-600000010, "00:-10000000:-1"},
    };
    for (const Case& c : cases) {
        char text[kvw::LENGTH_TEXT_SIZE];
        // Filled with a nonzero character so that a missing NUL does not go unnoticed.
        std::memset(text, 'X', sizeof text);
        kvw::FormatPlayTime(c.seconds, text);
        EXPECT_STREQ(c.text, text) << c.seconds;
    }
}

TEST(StatusRecord, LengthFollowsPlayState) {
    // While playing or paused, a length of 0 or less becomes -3, the stream mark. In other states
    // 0 becomes -2 and negative lengths stay; positive lengths are never changed.
    struct Case {
        int32_t length, state, shown;
    } cases[] = {
        {0, kv::PLAY_STOPPED, -2},
        {0, kv::PLAY_PLAYING, -3},
        {0, kv::PLAY_PAUSED, -3},
        {-1, kv::PLAY_STOPPED, -1},
        {-1, kv::PLAY_PLAYING, -3},
        {-7, kv::PLAY_PAUSED, -3},
        {-7, 2, -7},
        {0, 2, -2},
        {240, kv::PLAY_PLAYING, 240},
        {240, kv::PLAY_STOPPED, 240},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.shown, kvw::ShownLength(c.length, c.state)) << c.length << "/" << c.state;
}

TEST(StatusRecord, PercentageIsUnsigned) {
    // A length of 0 must give 0 instead of dividing. The result is not capped: position 240 of 120
    // gives 200. For position -1 the product wraps to 4294967196, and divided by 100 that is
    // 42949671.
    struct Case {
        int32_t position, length, percent;
    } cases[] = {
        {30, 120, 25},
        {30, -2, 0},
        {30, 0, 0},
        {119, 120, 99},
        {240, 120, 200},
        // Negative lengths divide by at least 4294967293.
        {42949672, -3, 0},
        {INT32_MAX, -2, 0},
        {-1, -3, 0},
        // The product is taken modulo 2^32: 42949673 x 100 wraps to 4.
        {42949673, 1, 4},
        {-1, 100, 42949671},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.percent, kvw::TimePercent(c.position, c.length)) << c.position << "/" << c.length;
}

TEST(StatusRecord, PicturesOfEachField) {
    EXPECT_EQ(IDB_PLAY, kvw::StatePicture(1));
    EXPECT_EQ(IDB_PAUSE, kvw::StatePicture(3));
    // Any state other than 1 and 3 counts as stopped, unknown values included.
    for (int32_t s : {0, 2, 4, -1})
        EXPECT_EQ(IDB_STOP, kvw::StatePicture(s)) << s;
    EXPECT_EQ(IDB_REPEAT, kvw::RepeatPicture(1));
    EXPECT_EQ(IDB_REPEAT_LOOP, kvw::RepeatPicture(2));
    for (int32_t r : {0, 3, -1})
        EXPECT_EQ(IDB_REPEAT_OFF, kvw::RepeatPicture(r)) << r;
    EXPECT_EQ(IDB_MONO, kvw::ChannelsPicture(1));
    EXPECT_EQ(IDB_STEREO, kvw::ChannelsPicture(2));
    // Only one and two channels have a picture; 0 is no picture id, so the item shows nothing.
    for (int32_t c : {0, 3, 6, -1})
        EXPECT_EQ(0, kvw::ChannelsPicture(c)) << c;
    // Shuffle 2 shows on in a status record and off as an event.
    EXPECT_EQ(IDB_SHUFFLE, kvw::ShufflePictureFromStatus(2));
    EXPECT_EQ(IDB_SHUFFLE, kvw::ShufflePictureFromStatus(-1));
    EXPECT_EQ(IDB_SHUFFLE_OFF, kvw::ShufflePictureFromStatus(0));
    EXPECT_EQ(IDB_SHUFFLE, kvw::ShufflePictureFromEvent(1));
    for (int32_t s : {0, 2, -1})
        EXPECT_EQ(IDB_SHUFFLE_OFF, kvw::ShufflePictureFromEvent(s)) << s;
}

TEST(StatusRecord, AppliedValues) {
    // Starts with the rates that a reset sets. The same v is used for all three records below, so
    // their order matters.
    kvw::StatusValues v = {};
    v.KHz = 44;
    v.KBit = 128;
    // Volume, Shuffle, Repeat, ListLength, ListPosition, TrackLength, Position, PlayState, SampleRate, BitRate,
    // Channels
    kv::PlayerStatus playing = {75, 1, 2, 10, 3, 240, 60, 1, 48, 320, 1};
    kvw::ApplyStatus(playing, &v);
    EXPECT_EQ(240, v.LengthSeconds);
    EXPECT_EQ(60, v.TimeSeconds);
    EXPECT_EQ(48, v.KHz);
    EXPECT_EQ(320, v.KBit);
    EXPECT_STREQ("00:04:00", v.LengthText);
    EXPECT_EQ(IDB_MONO, v.Channels);
    EXPECT_EQ(IDB_REPEAT_LOOP, v.Repeat);
    EXPECT_EQ(IDB_SHUFFLE, v.Shuffle);
    EXPECT_EQ(IDB_PLAY, v.State);
    // 60 x 100 / 240 gives 25.
    EXPECT_EQ(25, v.TimePercent);

    // Rates of 0 keep the previous values, -1 is taken; no length while stopped.
    kv::PlayerStatus stopped = {0, 0, 0, 0, 0, 0, 7, 0, 0, -1, 3};
    kvw::ApplyStatus(stopped, &v);
    // The record's sample rate is 0, so the 48 from the first record must still be there.
    EXPECT_EQ(48, v.KHz);
    EXPECT_EQ(-1, v.KBit);
    EXPECT_EQ(-2, v.LengthSeconds);
    EXPECT_STREQ("        ", v.LengthText);
    EXPECT_EQ(0, v.TimePercent);
    EXPECT_EQ(0, v.Channels);
    EXPECT_EQ(IDB_REPEAT_OFF, v.Repeat);
    EXPECT_EQ(IDB_SHUFFLE_OFF, v.Shuffle);
    EXPECT_EQ(IDB_STOP, v.State);

    kv::PlayerStatus stream = {0, 0, 1, 0, 0, -1, 100, 3, 44, 128, 2};
    kvw::ApplyStatus(stream, &v);
    // The record has length -1 and play state 3, paused, so the length becomes the stream mark.
    EXPECT_EQ(-3, v.LengthSeconds);
    EXPECT_STREQ("[stream]", v.LengthText);
    EXPECT_EQ(IDB_PAUSE, v.State);
    EXPECT_EQ(IDB_STEREO, v.Channels);
    // As an unsigned number, -3 is a huge divisor, so position 100 comes out as 0 percent.
    EXPECT_EQ(0, v.TimePercent);
}

}  // namespace
