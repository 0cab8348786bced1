/*
 * Checks the encoding of the control channel from both ends. What a Writer appends, playlist
 * entries included, must come back unchanged from a Reader, and a Reader given too little data or
 * a length above its limit must return zeros or empty strings and report the failure through Ok().
 */
#include "testkit/winamp/wire.h"

#include <gtest/gtest.h>

#include "testkit/winamp/standin_protocol.h"

namespace {

using kvtest::wire::Reader;
using kvtest::wire::Writer;

TEST(Wire, RoundTripsValuesAndEntries) {
    kvtest::winamp::Entry e;
    e.file = "C:\\a.mp3";
    e.title = std::string("x\0y", 3);
    e.tagAlbum = std::string(300, 'z');
    e.flags = 0x15;
    Writer w;
    w.U32(0xA1B2C3D4).I32(-666);
    kvtest::winamp::EncodeEntry(w, e);
    EXPECT_EQ(0xD4, w.Data()[0]);  // little-endian

    Reader r(w.Data().data(), w.Data().size());
    EXPECT_EQ(0xA1B2C3D4u, r.U32());
    EXPECT_EQ(-666, r.I32());
    kvtest::winamp::Entry back;
    ASSERT_TRUE(kvtest::winamp::DecodeEntry(r, &back));
    EXPECT_EQ(e.file, back.file);
    EXPECT_EQ(e.title, back.title);
    EXPECT_EQ(e.tagAlbum, back.tagAlbum);
    EXPECT_EQ(e.flags, back.flags);
    EXPECT_EQ(0u, r.Remaining());
}

TEST(Wire, ShortOrOversizedInputFailsAndStaysFailed) {
    Writer w;
    w.Str("hello");
    const std::vector<uint8_t>& d = w.Data();
    // Tries each proper prefix, from 0 bytes to one short of the whole. The reads after the failed
    // one must give 0 too.
    for (size_t cut = 0; cut < d.size(); ++cut) {
        Reader r(d.data(), cut);
        EXPECT_EQ("", r.Str()) << cut;
        EXPECT_FALSE(r.Ok()) << cut;
        EXPECT_EQ(0u, r.U32());
        EXPECT_EQ(0u, r.Remaining());
    }
    Reader limited(d.data(), d.size());
    EXPECT_EQ("", limited.Str(4));  // longer than the caller allows
    EXPECT_FALSE(limited.Ok());

    // The caller's limit is as large as the claimed length here, so only the check against the
    // single byte that follows can refuse it.
    const uint8_t huge[] = {0xFF, 0xFF, 0xFF, 0xFF, 'a'};
    Reader r(huge, sizeof huge);
    EXPECT_EQ("", r.Str(0xFFFFFFFFu));
    EXPECT_FALSE(r.Ok());
    Reader none(nullptr, 100);
    EXPECT_EQ(0u, none.U32());
    EXPECT_FALSE(none.Ok());
}

}  // namespace
