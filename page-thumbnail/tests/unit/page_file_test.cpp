/*
 * Tests the page loader on files built in memory. A PageSpec or BmpSpec is edited for each case,
 * written out as bytes, wrapped in a MemorySource and given to LoadPage, ReadHeader or
 * ReadPictureHeaders; the verdict, the kept fields and the pixels are then compared. The rule
 * tables cover one condition per row, while the later tests load twice into one store or cut the
 * input at every length. No state is shared between tests.
 */
#include "page-thumbnail/core/page_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "page-thumbnail/core/picture.h"
#include "page-thumbnail/tests/page_fixture.h"

using kvt::HeaderCheck;
using kvt_test::BmpSpec;
using kvt_test::PageSpec;
using kvt_test::WritePage;

namespace {

// What one load leaves behind. Image is a copy of the store's picture, so it outlives the store.
struct Loaded {
    bool Ok;
    HeaderCheck Check;
    kvt::PageData Page;
    kvt::Picture Image;
};

Loaded Load(const std::vector<uint8_t>& bytes) {
    kvt::MemorySource src(bytes.data(), bytes.size());
    // Ok and Check start without a value; both are filled from the LoadPage call below.
    Loaded l;
    kvt::MemoryPicture store;
    l.Ok = kvt::LoadPage(src, &l.Page, store, &l.Check);
    l.Image = store.Image;
    return l;
}

// Works on its own copy of the spec. A default PageSpec has no BMP block, so a test that wants a
// picture has to add one.
PageSpec WithPicture(PageSpec p) {
    p.Bmp = BmpSpec();
    return p;
}

}  // namespace

// The header's verdict and what the page keeps, over each magic, version and
// every field that drives a size or an offset.
TEST(PageHeader, Rules) {
    // File is a function, so each file is built inside the loop, under the trace that names its
    // case. The three sizes are the expected lengths of the kept blocks, and Picture tells whether
    // the store must end up with an image.
    struct Case {
        std::string Name;
        std::function<std::vector<uint8_t>()> File;
        HeaderCheck Check;
        uint32_t Version;  // kept PageVersion
        uint32_t Colour;   // kept DisplayColour
        size_t PageData, Extra1, Extra2;
        bool Picture;
    };
    // Returns a builder that starts from a default page with a picture and applies one edit. The
    // edit is captured by value because the builder is called long after this lambda has returned.
    const auto page = [](std::function<void(PageSpec&)> edit) {
        return [edit] {
            PageSpec p = WithPicture(PageSpec());
            edit(p);
            return WritePage(p);
        };
    };
    // After the file come the verdict, version, colour, three block sizes and the picture flag; a
    // refused file expects zeros and no picture. With the magic LCDP, 100 is accepted and 101
    // refused, while LCD2 is accepted even with version 7. Extra blocks are kept at 201 but not at
    // 200, and the colour at 202 but not at 201.
    const Case cases[] = {
        {"63 bytes", [] { return std::vector<uint8_t>(63, 'L'); }, HeaderCheck::TooShort, 0, 0, 0, 0, 0, false},
        {"other magic", page([](PageSpec& p) { std::memcpy(p.Magic, "LCD3", 4); }), HeaderCheck::BadMagic, 0, 0, 0, 0,
         0, false},
        {"LCDP 100, page data only", page([](PageSpec& p) {
             // The header carries an extra size of 7 and a colour, yet both must come out as 0 for
             // version 100.
             std::memcpy(p.Magic, "LCDP", 4);
             p.Version = 100;
             p.PageDataSize = 10;
             p.Bmp.reset();
             p.Extra1Size = 7;
             p.Colour = 0x123456;
         }),
         HeaderCheck::Accepted, 100, 0, 10, 0, 0, false},
        {"LCDP 100 with picture, extra sizes ignored", page([](PageSpec& p) {
             // The two sizes of 9 have no bytes behind them in the file, so the page is accepted
             // only if they are left out of the end offset.
             std::memcpy(p.Magic, "LCDP", 4);
             p.Version = 100;
             p.Extra1Size = 9;
             p.Extra2Size = 9;
             p.WriteExtras = false;
             p.Colour = 0x123456;
         }),
         HeaderCheck::Accepted, 100, 0, 0, 0, 0, true},
        {"LCDP 101", page([](PageSpec& p) { std::memcpy(p.Magic, "LCDP", 4), p.Version = 101; }),
         HeaderCheck::BadVersion, 0, 0, 0, 0, 0, false},
        {"LCD2 200, extras not read", page([](PageSpec& p) {
             p.Version = 200;
             p.PageDataSize = 5;
             p.Extra1Size = 20;
             p.Extra2Size = 3;
             p.Colour = 0x123456;
         }),
         HeaderCheck::Accepted, 200, 0, 5, 0, 0, true},
        {"LCD2 201, extras read, no colour", page([](PageSpec& p) {
             p.Version = 201;
             p.PageDataSize = 5;
             p.Extra1Size = 20;
             p.Extra2Size = 3;
             p.Colour = 0x123456;
         }),
         HeaderCheck::Accepted, 201, 0, 5, 20, 3, true},
        {"LCD2 202, colour kept", page([](PageSpec& p) { p.Colour = 0x00123456; }), HeaderCheck::Accepted, 202,
         0x123456, 0, 0, 0, true},
        {"LCD2 202, colour's high byte masked", page([](PageSpec& p) { p.Colour = 0xFF000000; }), HeaderCheck::Accepted,
         202, 0, 0, 0, 0, true},
        {"LCD2 any version", page([](PageSpec& p) { p.Version = 7; }), HeaderCheck::Accepted, 7, 0, 0, 0, 0, true},
        {"all lengths 0", page([](PageSpec& p) {
             // With no blocks and a header size of 0 the end offset is 0, which is refused
             // although the file has a full header.
             p.HeaderSize = 0;
             p.Bmp.reset();
         }),
         HeaderCheck::BadEnd, 0, 0, 0, 0, 0, false},
        {"end offset 0x80000000", page([](PageSpec& p) { p.PageDataSize = 0x80000000u - 64 - 0, p.FileSize = 300; }),
         HeaderCheck::BadEnd, 0, 0, 0, 0, 0, false},
        {"sum wraps in 32 bits", page([](PageSpec& p) {
             // 64 is 0x40, and 0x40 + 0xFFFFFFC0 is exactly 2^32, so a 32-bit sum would lose both
             // terms.
             p.PageDataSize = 0xFFFFFFC0u;  // 64 + this + the BMP block wraps to the BMP block's length
             p.FileSize = 300;
         }),
         HeaderCheck::BadEnd, 0, 0, 0, 0, 0, false},
        {"extra sizes wrap the sum", page([](PageSpec& p) {
             // 64 + 0xFFFFFFFF + 2 is 0x100000041. Cut to 32 bits that is 65, an offset inside the
             // file, so the sum has to be made in a wider type to be refused.
             p.BitmapSize = 0xFFFFFFFFu;
             p.Extra1Size = 2;
             p.WriteExtras = false;
         }),
         HeaderCheck::BadEnd, 0, 0, 0, 0, 0, false},
        {"page data past the end", page([](PageSpec& p) {
             // 64 + 5000 already lies past a file of 4000 bytes, before the BMP block is counted.
             p.PageDataSize = 5000;
             p.FileSize = 4000;
         }),
         HeaderCheck::PastEnd, 0, 0, 0, 0, 0, false},
        {"BMP block past the end", page([](PageSpec& p) { p.BitmapSize = 1000; }), HeaderCheck::PastEnd, 0, 0, 0, 0, 0,
         false},
        {"extra block past the end", page([](PageSpec& p) {
             // The header promises 65535 bytes behind the BMP block and the file holds none of
             // them.
             p.Extra2Size = 0xFFFF;
             p.WriteExtras = false;
         }),
         HeaderCheck::PastEnd, 0, 0, 0, 0, 0, false},
        {"header size below 64: block inside the header", page([](PageSpec& p) {
             // 60 + 4 is 64, so the page data is the last four bytes of the fixed header. The
             // overlap is accepted and the block is kept.
             p.HeaderSize = 60;
             p.PageDataSize = 4;
             p.Bmp.reset();
         }),
         HeaderCheck::Accepted, 202, 0, 4, 0, 0, false},
        {"header size above 64", page([](PageSpec& p) {
             // The blocks start at 100 here, so the picture is found only if offsets are counted
             // from the header's own size and not from 64.
             p.HeaderSize = 100;
             p.PageDataSize = 4;
         }),
         HeaderCheck::Accepted, 202, 0, 4, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const Loaded l = Load(c.File());
        EXPECT_EQ(l.Check, c.Check);
        EXPECT_EQ(l.Ok, c.Check == HeaderCheck::Accepted);
        EXPECT_EQ(l.Page.PageVersion, c.Version);
        EXPECT_EQ(l.Page.DisplayColour, c.Colour);
        EXPECT_EQ(l.Page.PageDataBlock.size(), c.PageData);
        EXPECT_EQ(l.Page.ExtraBlock1.size(), c.Extra1);
        EXPECT_EQ(l.Page.ExtraBlock2.size(), c.Extra2);
        EXPECT_EQ(!l.Image.Empty(), c.Picture);
        // Each value repeats its own offset in the header, so a field read from the wrong place
        // shows up as a different number.
        if (c.Check == HeaderCheck::Accepted) {
            EXPECT_EQ(l.Page.HeaderValue0C, 0x0C0C0C0Cu);
            EXPECT_EQ(l.Page.HeaderValue10, 0x10101010u);
            EXPECT_EQ(l.Page.HeaderByte14, 0x14);
            EXPECT_EQ(l.Page.HeaderValue1C, 0x1C1C1C1Cu);
            // The expectation hangs on the case's name: accepted cases whose name begins with LCDP
            // expect 0. Renaming a case, or adding an LCDP one under another name, changes what is
            // checked.
            EXPECT_EQ(l.Page.HeaderValue28, std::memcmp(c.Name.data(), "LCDP", 4) == 0 ? 0 : 0x2828282828282828u);
        } else {
            EXPECT_EQ(l.Page.HeaderValue0C, 0u);
            EXPECT_EQ(l.Page.HeaderValue1C, 0u);
        }
        // The blocks have different fill bytes, so a mix-up between them is caught. For the extra
        // blocks the last byte is tested, which shows that they were read to their end.
        if (c.PageData != 0 && l.Ok) EXPECT_EQ(l.Page.PageDataBlock[0], 0xD0);
        if (c.Extra1 != 0) EXPECT_EQ(l.Page.ExtraBlock1.back(), 0xE1);
        if (c.Extra2 != 0) EXPECT_EQ(l.Page.ExtraBlock2.back(), 0xE2);
    }
}

TEST(PageHeader, ReadFromTheStartWhereverTheSourceStands) {
    const std::vector<uint8_t> bytes = WritePage(WithPicture(PageSpec()));
    kvt::MemorySource src(bytes.data(), bytes.size());
    // The source is left at 30, so ReadHeader finds the magic only if it goes back to the start
    // itself.
    src.Seek(30);
    kvt::LCDPageHeader h;
    const kvt::HeaderResult r = kvt::ReadHeader(src, &h);
    EXPECT_EQ(r.Check, HeaderCheck::Accepted);
    // The written file ends with its last block, so the computed end offset equals the file's
    // length.
    EXPECT_EQ(r.EndOffset, bytes.size());
    EXPECT_EQ(std::string(h.Magic, 4), "LCD2");
}

TEST(PageHeader, SourceWithoutLengthIsRefused) {
    // Seek succeeds and Read records a failure, so the test fails on any read even when the
    // verdict is right.
    struct NoLength : kvt::ByteSource {
        bool Length(uint64_t*) override { return false; }
        bool Seek(uint64_t) override { return true; }
        size_t Read(void*, size_t) override {
            ADD_FAILURE() << "read without a length";
            return 0;
        }
    } src;
    kvt::PageData page;
    kvt::MemoryPicture store;
    kvt::HeaderCheck check;
    EXPECT_FALSE(kvt::LoadPage(src, &page, store, &check));
    EXPECT_EQ(check, HeaderCheck::NoSize);
}

// The BMP block's info header rules: what is refused, and the header the
// platform is given.
TEST(PictureHeaders, Rules) {
    // Edit changes one default BmpSpec; InfoSize and ImageBytes are compared only for accepted
    // cases, so refused rows hold 0 there.
    struct Case {
        std::string Name;
        std::function<void(BmpSpec&)> Edit;
        bool Accepted;
        uint32_t InfoSize;  // as used, when accepted
        size_t ImageBytes;  // when accepted
    };
    const auto none = [](BmpSpec&) {};
    // The default picture is 4 x 2 pixels: 24 bits give rows of 12 bytes and 24 in all, 32 bits 16
    // and 32, and 1 bit still pads each row to 4 bytes, 8 in all. A biSizeImage of 10 is kept,
    // while 0 and 0xFFFFFFFF become 24. For the size limit, 16384 x 4 x 4096 is exactly 256 MiB
    // and passes; one more row does not. Those rows write no pixels, as only headers are read.
    const Case cases[] = {
        {"plain 24 bits", none, true, 40, 24},
        {"not BM", [](BmpSpec& b) { b.Type = 0x4D43; }, false, 0, 0},
        {"biSize 0", [](BmpSpec& b) { b.InfoSize = 0; }, false, 0, 0},
        {"biSize 4", [](BmpSpec& b) { b.InfoSize = 4; }, false, 0, 0},
        {"biSize 12 read as 40", [](BmpSpec& b) { b.InfoSize = 12; }, true, 40, 24},
        {"biSize 39", [](BmpSpec& b) { b.InfoSize = 39; }, false, 0, 0},
        {"biSize 41", [](BmpSpec& b) { b.InfoSize = 41; }, true, 41, 24},
        {"biSize 108", [](BmpSpec& b) { b.InfoSize = 108; }, true, 108, 24},
        {"biSize 124", [](BmpSpec& b) { b.InfoSize = 124; }, true, 124, 24},
        {"biSize 125", [](BmpSpec& b) { b.InfoSize = 125; }, false, 0, 0},
        {"biSize huge", [](BmpSpec& b) { b.InfoSize = 0xFFFFFFFF; }, false, 0, 0},
        {"planes 2", [](BmpSpec& b) { b.Planes = 2; }, false, 0, 0},
        {"planes 0", [](BmpSpec& b) { b.Planes = 0; }, false, 0, 0},
        {"32 bits", [](BmpSpec& b) { b.Bits = 32; }, true, 40, 32},
        {"16 bits", [](BmpSpec& b) { b.Bits = 16; }, true, 40, 16},
        {"8 bits", [](BmpSpec& b) { b.Bits = 8; }, true, 40, 8},
        {"1 bit", [](BmpSpec& b) { b.Bits = 1; }, true, 40, 8},
        {"7 bits", [](BmpSpec& b) { b.Bits = 7; }, false, 0, 0},
        {"bit fields", [](BmpSpec& b) { b.Compression = 3, b.Bits = 32; }, true, 40, 32},
        {"run-length", [](BmpSpec& b) { b.Compression = 1, b.Bits = 8; }, false, 0, 0},
        {"top-down", [](BmpSpec& b) { b.Height = -2; }, true, 40, 24},
        {"width 0", [](BmpSpec& b) { b.Width = 0; }, false, 0, 0},
        {"width negative", [](BmpSpec& b) { b.Width = -4, b.SizeImage = 0, b.PixelBytes = 0; }, false, 0, 0},
        {"height 0", [](BmpSpec& b) { b.Height = 0; }, false, 0, 0},
        {"width 16385", [](BmpSpec& b) { b.Width = 16385, b.Height = 1, b.PixelBytes = 0; }, false, 0, 0},
        {"height 16385", [](BmpSpec& b) { b.Height = 16385, b.Width = 1, b.PixelBytes = 0; }, false, 0, 0},
        {"height -16385", [](BmpSpec& b) { b.Height = -16385, b.Width = 1, b.PixelBytes = 0; }, false, 0, 0},
        {"height INT_MIN", [](BmpSpec& b) { b.Height = INT32_MIN, b.PixelBytes = 0; }, false, 0, 0},
        {"16384 x 4096 x 32 bits: 256 MiB",
         [](BmpSpec& b) { b.Width = 16384, b.Height = -4096, b.Bits = 32, b.SizeImage = 0, b.PixelBytes = 0; }, true,
         40, size_t{256} << 20},
        {"16384 x 4097 x 32 bits: above 256 MiB",
         [](BmpSpec& b) { b.Width = 16384, b.Height = 4097, b.Bits = 32, b.SizeImage = 0, b.PixelBytes = 0; }, false, 0,
         0},
        {"biSizeImage 0", [](BmpSpec& b) { b.SizeImage = 0, b.PixelBytes = 24; }, true, 40, 24},
        {"biSizeImage too large", [](BmpSpec& b) { b.SizeImage = 0xFFFFFFFF, b.PixelBytes = 24; }, true, 40, 24},
        {"biSizeImage smaller", [](BmpSpec& b) { b.SizeImage = 10; }, true, 40, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        BmpSpec spec;
        c.Edit(spec);
        const std::vector<uint8_t> bytes = kvt_test::WriteBmp(spec);
        kvt::MemorySource src(bytes.data(), bytes.size());
        kvt::PictureHeaders h;
        const bool ok = kvt::ReadPictureHeaders(src, &h);
        EXPECT_EQ(ok, c.Accepted);
        if (!ok) continue;
        EXPECT_EQ(h.InfoSize, c.InfoSize);
        // The header handed on is rewritten to the values in use: a biSize of 12 becomes 40, and
        // an oversized biSizeImage becomes 24.
        EXPECT_EQ(h.Header().biSize, c.InfoSize);
        EXPECT_EQ(h.ImageBytes, c.ImageBytes);
        EXPECT_EQ(h.Header().biSizeImage, c.ImageBytes);
        // PixelBytes is the full size of the rows even when ImageBytes is smaller: 24 against 10
        // in the last case.
        EXPECT_EQ(h.PixelBytes, kvt_test::NaturalBytes(spec));
        EXPECT_EQ(h.Stride, kvt_test::TestStride(spec.Width, spec.Bits));
        // The sign survives, since it carries the row order.
        EXPECT_EQ(h.Height, spec.Height);
    }
}

// A block cut anywhere inside its headers is refused; the pixels may be short.
TEST(PictureHeaders, CutBlocks) {
    for (uint32_t infoSize : {12u, 40u, 124u}) {
        BmpSpec spec;
        spec.InfoSize = infoSize;
        const std::vector<uint8_t> whole = kvt_test::WriteBmp(spec);
        // 14 bytes are the BMP file header. A biSize of 12 is read as 40, so the shortest accepted
        // blocks are 54, 54 and 138 bytes.
        const size_t headers = 14 + (infoSize == 12 ? 40 : infoSize);
        for (size_t n = 0; n <= whole.size(); ++n) {
            kvt::MemorySource src(whole.data(), n);
            kvt::PictureHeaders h;
            EXPECT_EQ(kvt::ReadPictureHeaders(src, &h), n >= headers) << infoSize << " cut at " << n;
        }
    }
}

TEST(PictureHeaders, ColourCountAndColourSpaceAreNormalised) {
    BmpSpec spec;
    spec.InfoSize = 124;
    // biClrUsed counts colour table entries; passed on, this number would describe a table far
    // larger than the room behind the header.
    spec.ClrUsed = 0x7FFFFFFF;
    // 84 bytes are what a 124-byte header has beyond the first 40. With 0xAB everywhere, an
    // untouched field reads 0xABABABAB and a normalised one stands out.
    spec.InfoTail.assign(84, 0xAB);  // masks, colour space, endpoints, gamma, intent, profile
    const std::vector<uint8_t> bytes = kvt_test::WriteBmp(spec);
    kvt::MemorySource src(bytes.data(), bytes.size());
    kvt::PictureHeaders h;
    ASSERT_TRUE(kvt::ReadPictureHeaders(src, &h));
    EXPECT_EQ(h.Header().biClrUsed, 0u);
    kvt::BitmapV5Fields v;
    // Copied out because Info is a plain byte array; reading it through a struct pointer could
    // break alignment and aliasing rules.
    std::memcpy(&v, h.Info + 40, sizeof v);
    EXPECT_EQ(v.RedMask, 0xABABABABu);  // masks are the picture's own
    EXPECT_EQ(v.CSType, kvt::LCS_SRGB);
    for (int32_t e : v.Endpoints)
        EXPECT_EQ(e, 0);
    // The OR is 0 only when all three are 0.
    EXPECT_EQ(v.GammaRed | v.GammaGreen | v.GammaBlue, 0u);
    EXPECT_EQ(v.Intent, 0xABABABABu);
    EXPECT_EQ(v.ProfileData | v.ProfileSize | v.Reserved, 0u);
    // The room for masks and colour table behind the header is zero.
    for (size_t i = 124; i < sizeof h.Info; ++i)
        ASSERT_EQ(h.Info[i], 0) << i;
}

// Pixel bytes: read straight behind the info header; what the block does
// not hold is zero, and nothing of an earlier picture shows through.
TEST(PicturePixels, ShortAndCutBlocks) {
    struct Case {
        std::string Name;
        std::optional<uint32_t> SizeImage;
        size_t InFile;  // pixel bytes the file holds
        size_t Read;    // pixel bytes that come from the file
    };
    // The full picture is 24 bytes. Read is the smallest of that, the bytes in the file and
    // biSizeImage where one is given: 9 when the file ends early, 10 for the smaller size, and
    // still 24 when 1000 is claimed.
    const Case cases[] = {
        {"whole", std::nullopt, 24, 24},
        {"file ends early", std::nullopt, 9, 9},
        {"biSizeImage smaller", 10, 24, 10},
        {"biSizeImage larger", 1000, 24, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        PageSpec p;
        p.Bmp = BmpSpec();
        p.Bmp->SizeImage = c.SizeImage;
        p.Bmp->PixelBytes = c.InFile;
        const std::vector<uint8_t> bytes = WritePage(p);
        // An earlier picture of the same size in the store.
        kvt::MemoryPicture store;
        kvt::PageData page;
        // All bytes are 0xFF, so anything left over from the first load is seen where the second
        // one must give 0.
        const std::vector<uint8_t> white = [] {
            PageSpec w;
            w.Bmp = BmpSpec();
            w.Bmp->Pixels.assign(24, 0xFF);
            return WritePage(w);
        }();
        kvt::MemorySource first(white.data(), white.size());
        ASSERT_TRUE(kvt::LoadPage(first, &page, store));
        kvt::MemorySource src(bytes.data(), bytes.size());
        ASSERT_TRUE(kvt::LoadPage(src, &page, store));
        ASSERT_EQ(store.Image.Bits.size(), 24u);
        const std::vector<uint8_t> pattern = kvt_test::PatternPixels(24);
        for (size_t i = 0; i < 24; ++i)
            EXPECT_EQ(store.Image.Bits[i], i < c.Read ? pattern[i] : 0) << i;
    }
}

// A load starts from an empty picture: a later page that is refused, or has
// no picture, or a bad one, never answers with the earlier page's picture.
TEST(PageLoad, StartsFromAnEmptyPicture) {
    const std::vector<uint8_t> good = WritePage(WithPicture(PageSpec()));
    PageSpec noPicture;
    noPicture.PageDataSize = 3;
    PageSpec badPicture = WithPicture(PageSpec());
    badPicture.Bmp->Planes = 2;
    PageSpec refused = WithPicture(PageSpec());
    std::memcpy(refused.Magic, "LCDX", 4);
    // The second page has no BMP block, a picture with a wrong plane count, or a wrong magic; each
    // must leave the store empty.
    for (const PageSpec& second : {noPicture, badPicture, refused}) {
        kvt::MemoryPicture store;
        kvt::PageData page;
        kvt::MemorySource a(good.data(), good.size());
        ASSERT_TRUE(kvt::LoadPage(a, &page, store));
        ASSERT_FALSE(store.Image.Empty());
        const std::vector<uint8_t> bytes = WritePage(second);
        kvt::MemorySource b(bytes.data(), bytes.size());
        // The result is not compared because it differs: the page without a picture is accepted,
        // the one with the wrong magic is refused.
        kvt::LoadPage(b, &page, store);
        EXPECT_TRUE(store.Image.Empty());
        // Checked separately because Empty looks only at the sides, not at whether the pixel
        // memory was let go.
        EXPECT_TRUE(store.Image.Bits.empty());
    }
}

// Truncating a page anywhere never reads past the source and never leaves
// a picture larger than its header says.
TEST(PageLoad, EveryTruncation) {
    // Version 201 brings in the extra blocks, so the cuts fall in every kind of block as well as
    // in the header.
    PageSpec p;
    p.Version = 201;
    p.PageDataSize = 6;
    p.Extra1Size = 2;
    p.Extra2Size = 1;
    p.Bmp = BmpSpec();
    p.Bmp->InfoSize = 108;
    const std::vector<uint8_t> whole = WritePage(p);
    for (size_t n = 0; n <= whole.size(); ++n) {
        // Each cut gets a vector of its own, so a read past its end leaves the allocation, where a
        // memory checker can notice it, and does not find the rest of the page.
        const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(n));
        const Loaded l = Load(cut);
        // The end offset names the whole file: every cut one is refused.
        EXPECT_EQ(l.Ok, n == whole.size()) << n;
        EXPECT_EQ(l.Image.Empty(), n != whole.size()) << n;
    }
}
