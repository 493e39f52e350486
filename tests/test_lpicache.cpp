// SPDX-License-Identifier: MIT
#include "lpicache.h"

#include <gtest/gtest.h>

#include <vector>

using ime_pinyin::LpiCache;
using ime_pinyin::LpiItem;

namespace {

// Items whose ids start at first_id and whose scores ascend, as the decoder stores them.
std::vector<LpiItem> items(size_t count, uint32_t first_id) {
  // The score is 100 plus the index, so the item at index 14 has 114. Distinct ids and scores let
  // a test tell exactly which items were kept.
  std::vector<LpiItem> result(count);
  for (size_t i = 0; i < count; ++i) {
    result[i].id = first_id + static_cast<uint32_t>(i);
    result[i].lma_len = 2;
    result[i].score = static_cast<uint16_t>(100 + i);
    result[i].hanzi = 0;
  }
  return result;
}

// The count may be smaller than the vector but must not exceed its size.
std::vector<uint32_t> ids_of(const std::vector<LpiItem> &items, size_t count) {
  std::vector<uint32_t> ids;
  for (size_t i = 0; i < count; ++i)
    ids.push_back(items[i].id);
  return ids;
}

// The vector is passed by reference and get fills it before ids_of runs, so the returned count
// picks out just the items copied. The default max is far above what a slot keeps, so it cuts
// nothing off.
std::vector<uint32_t> cached_ids(uint16_t splid, size_t max = 1450) {
  std::vector<LpiItem> out(max);
  return ids_of(out, LpiCache::instance().get(splid, out.data(), max));
}

// The cache is one instance for the whole process, so each test clears it first or it would find
// the items of earlier tests.
class LpiCacheTest : public ::testing::Test {
 protected:
  void SetUp() override { cache().clear(); }
  static LpiCache &cache() { return LpiCache::instance(); }
};

TEST_F(LpiCacheTest, EmptyCacheHoldsNoId) {
  // The range goes beyond 29 on purpose: asking about an id that can't be cached must also answer
  // false.
  for (uint16_t id = 0; id < 64; ++id)
    EXPECT_FALSE(cache().is_cached(id)) << id;
  EXPECT_TRUE(cached_ids(4).empty());
}

TEST_F(LpiCacheTest, PutKeepsTheFirstFifteenItems) {
  const std::vector<LpiItem> given = items(40, 1000);
  // Of ids 1000 to 1039 only 1000 to 1014 stay. As scores ascend, these are the items with the
  // lowest scores.
  EXPECT_EQ(cache().put(21, given.data(), given.size()), 15u);
  EXPECT_TRUE(cache().is_cached(21));
  EXPECT_EQ(cached_ids(21), ids_of(given, 15));

  std::vector<LpiItem> out(15);
  ASSERT_EQ(cache().get(21, out.data(), 15), 15u);
  EXPECT_EQ(out[14].score, given[14].score);
  EXPECT_EQ(out[14].lma_len, given[14].lma_len);
}

TEST_F(LpiCacheTest, GetCopiesAtMostMax) {
  const std::vector<LpiItem> given = items(15, 1);
  cache().put(2, given.data(), given.size());
  EXPECT_EQ(cached_ids(2, 3), ids_of(given, 3));
  // With a max of 0 nothing may be written, as the buffer has no elements.
  EXPECT_TRUE(cached_ids(2, 0).empty());
}

TEST_F(LpiCacheTest, PutOfNothingLeavesTheIdUncached) {
  const std::vector<LpiItem> given = items(1, 1);
  // The length decides, not the pointer: a valid item with length 0 stores nothing.
  EXPECT_EQ(cache().put(3, given.data(), 0), 0u);
  EXPECT_FALSE(cache().is_cached(3));
}

TEST_F(LpiCacheTest, SecondPutReplacesTheFirstEntirely) {
  const std::vector<LpiItem> first = items(15, 1), second = items(2, 500);
  cache().put(8, first.data(), first.size());
  EXPECT_EQ(cache().put(8, second.data(), second.size()), 2u);
  // The count must be replaced along with the items, or 13 items of the first put would still
  // follow the two new ones.
  EXPECT_EQ(cached_ids(8), ids_of(second, 2));
}

TEST_F(LpiCacheTest, SlotsAreIndependentAndFullIdsAreNeverCached) {
  const std::vector<LpiItem> last = items(15, 1), next = items(15, 100);
  cache().put(29, last.data(), last.size());
  // 29 is the highest id used here that has a slot. The refused put for 30 must not spill into it,
  // so 29 is read again below.
  EXPECT_EQ(cache().put(30, next.data(), next.size()), 0u) << "30 is a full spelling id";
  EXPECT_FALSE(cache().is_cached(30));
  EXPECT_TRUE(cached_ids(30).empty());
  EXPECT_EQ(cached_ids(29), ids_of(last, 15));
  EXPECT_TRUE(cached_ids(28).empty());
  EXPECT_TRUE(cached_ids(0).empty());
}

TEST_F(LpiCacheTest, ClearEmptiesEverySlot) {
  const std::vector<LpiItem> given = items(5, 1);
  for (uint16_t id = 0; id < LpiCache::kLpiCacheIds; ++id)
    cache().put(id, given.data(), given.size());
  cache().clear();
  for (uint16_t id = 0; id < LpiCache::kLpiCacheIds; ++id)
    EXPECT_FALSE(cache().is_cached(id)) << id;
}

}  // namespace
