/*
 * Checks the item lookups of the provider header on a small table, without a host or a library.
 * Filled gives each test a record of known bytes, so a write outside the promised fields shows.
 */
#include "protocol/provider.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

int32_t valueA, valueB;
// Two entries share id 24, so a lookup that does not stop at the first would return the null Value
// of "Shadowed".
kv::ProviderItem<32> table[] = {
    {kv::ITEM_TEXT, 20, &valueA, "First", "one"},
    {kv::ITEM_PERCENT, 24, &valueB, "Second", "two"},
    {kv::ITEM_INTEGER, 24, nullptr, "Shadowed", ""},
};

kv::ProviderItemInfo Filled(int32_t selector) {
    kv::ProviderItemInfo p;
    std::memset(&p, 0xA5, sizeof p);
    p.Selector = selector;
    return p;
}

TEST(ProviderTable, DescribesByIndexAndLeavesHostBytes) {
    kv::ProviderItemInfo p = Filled(1);
    ASSERT_EQ(1, kv::DescribeItem(table, &p));
    EXPECT_EQ(24, p.ItemId);
    EXPECT_EQ(kv::ITEM_PERCENT, p.ItemType);
    EXPECT_EQ(0, p.Reserved);
    EXPECT_STREQ("Second", p.Name);
    EXPECT_STREQ("two", p.Description);
    for (uint8_t b : p.HostReserved1)
        EXPECT_EQ(0xA5, b);
    for (uint8_t b : p.HostReserved2)
        EXPECT_EQ(0xA5, b);
}

TEST(ProviderTable, OutOfRangeIndexWritesNothing) {
    // -1 and 3 lie just outside the indexes 0 to 2; the other two are the ends of the int32_t
    // range.
    for (int32_t sel : {-1, 3, 0x7FFFFFFF, static_cast<int32_t>(0x80000000)}) {
        kv::ProviderItemInfo p = Filled(sel), before = p;
        EXPECT_EQ(0, kv::DescribeItem(table, &p)) << sel;
        EXPECT_EQ(0, std::memcmp(&p, &before, sizeof p)) << sel;
    }
    EXPECT_EQ(0, kv::DescribeItem(table, nullptr));
}

TEST(ProviderTable, FindsFirstEntryWithWholeSelector) {
    kv::ProviderItemInfo p = Filled(24);
    ASSERT_NE(nullptr, kv::FindItem(table, &p));
    EXPECT_EQ(&valueB, kv::FindItem(table, &p)->Value);
    // Cut to 16 bits this would be 24 and match "Second".
    p.Selector = 0x10018;  // 24 with bit 16 set
    EXPECT_EQ(nullptr, kv::FindItem(table, &p));
    p.Selector = 0;
    EXPECT_EQ(nullptr, kv::FindItem(table, &p));
    // A null record counts as id 0, which no entry here has.
    EXPECT_EQ(nullptr, kv::FindItem(table, nullptr));
}

}  // namespace
