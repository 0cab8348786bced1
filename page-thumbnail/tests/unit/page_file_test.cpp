#include "page-thumbnail/core/page_file.h"

#include <gtest/gtest.h>

TEST(PageFile, ShortSourceIsRefused) {
    const uint8_t bytes[63] = {};
    kvt::MemorySource src(bytes, sizeof bytes);
    kvt::LCDPageHeader h;
    EXPECT_EQ(kvt::ReadHeader(src, &h).Check, kvt::HeaderCheck::TooShort);
}
