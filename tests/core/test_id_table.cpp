// The analyses' id table: its capacity keeps room for twice its keys and
// two more after every lookup (debug builds assert it at the end of each
// analysis), and every key keeps its value.
#include <gtest/gtest.h>

#include "tc_table_internal.h"

TEST(IdTable, EveryLookupLeavesRoomAndKeepsTheValues)
{
    tc::id_table t;
    for (uint64_t n = 0; n < 2000; n++) {
        uint64_t value = 0;
        ASSERT_EQ(tc::table_get(t, n * 7919, n, &value), tc::TABLE_ADDED);
        EXPECT_EQ(value, n);
        ASSERT_EQ(t.count, n + 1);
        ASSERT_GE(t.cap, 2 * t.count + 2) << "after adding key " << t.count;
        ASSERT_EQ(t.cap & (t.cap - 1), 0u);
        // Found again, the key adds nothing.
        ASSERT_EQ(tc::table_get(t, n * 7919, n + 1, &value), tc::TABLE_FOUND);
        EXPECT_EQ(value, n);
        ASSERT_EQ(t.count, n + 1);
    }
    for (uint64_t n = 0; n < 2000; n++) {
        uint64_t value = 0;
        ASSERT_EQ(tc::table_get(t, n * 7919, 0, &value), tc::TABLE_FOUND);
        EXPECT_EQ(value, n);
    }
}
