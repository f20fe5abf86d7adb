// The table entry's layout: the fields keep their ranges, and no entry straddles two cache
// lines, small table or large.
#include <gtest/gtest.h>

#include <cstdint>

#include "support.h"
#include "tt.h"

namespace {

class HashTableTest : public ::testing::Test {
protected:
  void SetUp() override { InitTables(); }
  void TearDown() override { SetHashSize(4); }
};

TEST_F(HashTableTest, EntriesNeverStraddleACacheLine) {
  static_assert(64 % sizeof(HashEntry) == 0);
  // Below and above the size that gets 2 MB pages.
  for (double mb : {0.5, 1.0, 8.0}) {
    SetHashSize(mb);
    ASSERT_GT(g_hashSize, 1) << mb;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(g_hash) % 64, 0u) << mb;
  }
}

// Large tables come mapped from the system unwritten, small ones allocated and cleared: either
// way a new table holds nothing of the old one, resized to the same size, larger or smaller.
TEST_F(HashTableTest, AResizedTableStartsEmpty) {
  Position pos;
  pos.SetFEN(START_FEN);
  for (double mb : {8.0, 8.0, 0.5, 3.0, 0.5, 32.0}) {
    SetHashSize(mb);
    ASSERT_GT(g_hashSize, 1) << mb;
    EXPECT_EQ(ProbeHash(pos), nullptr) << mb;
    EXPECT_EQ(g_hash[0].m_lock, 0u) << mb;
    EXPECT_EQ(g_hash[g_hashSize - 1].m_lock, 0u) << mb;
    RecordHash(pos, Move(E2, E4, PW), 5, 17, HASH_EXACT, 0);
    g_hash[0].m_lock = 1;
    g_hash[g_hashSize - 1].m_lock = 1;
    ASSERT_NE(ProbeHash(pos), nullptr) << mb;
  }
}

TEST_F(HashTableTest, StoredFieldsKeepTheirRanges) {
  SetHashSize(1);
  ClearHash();
  Position pos;
  pos.SetFEN(START_FEN);
  const struct {
    Move move;
    int depth, score, type;
  } cases[] = {
      {Move(0x00FFFFFFu), 127, INT32_MAX, HASH_EXACT},
      {Move(A7, A8, PW, RB, QW), -128, INT32_MIN, HASH_ALPHA},
      {Move(), 0, 0, HASH_BETA},
  };
  for (const auto& c : cases) {
    ++g_hashAge;  // a new generation: every store replaces
    RecordHash(pos, c.move, c.depth, c.score, c.type, 0);
    const HashEntry* e = ProbeHash(pos);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->m_move, c.move);
    EXPECT_EQ(e->m_depth, c.depth);
    EXPECT_EQ(e->m_score, c.score);
    EXPECT_EQ(e->m_type, c.type);
    EXPECT_EQ(e->m_age, g_hashAge);
    EXPECT_EQ(e->m_lock, uint32_t(HashKey(pos)));
  }
}

}  // namespace
