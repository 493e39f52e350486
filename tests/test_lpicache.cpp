// SPDX-License-Identifier: MIT
#include "lpicache.h"

#include <gtest/gtest.h>

#include <vector>

using ime_pinyin::LpiCache;
using ime_pinyin::LpiItem;

namespace {

// Items whose ids start at first_id and whose scores ascend, as the decoder stores them.
std::vector<LpiItem> items(size_t count, uint32_t first_id) {
  std::vector<LpiItem> result(count);
  for (size_t i = 0; i < count; ++i) {
    // For items(40, 1000) the ids run from 1000 to 1039 and the scores from 100 to 139, so an id
    // tells which position an item came from.
    result[i].id = first_id + static_cast<uint32_t>(i);
    result[i].lma_len = 2;
    result[i].score = static_cast<uint16_t>(100 + i);
    result[i].hanzi = 0;
  }
  return result;
}

// Reduces items to their ids so that lists can be compared with one EXPECT_EQ; count must not
// exceed items.size().
std::vector<uint32_t> ids_of(const std::vector<LpiItem> &items, size_t count) {
  std::vector<uint32_t> ids;
  for (size_t i = 0; i < count; ++i)
    ids.push_back(items[i].id);
  return ids;
}

// The default room is far more than the sixteen items a put keeps, so the length of the result is
// what get returned, not a cut made by max. An uncached id gives an empty list.
std::vector<uint32_t> cached_ids(uint16_t splid, size_t max = 1450) {
  std::vector<LpiItem> out(max);
  return ids_of(out, LpiCache::instance().get(splid, out.data(), max));
}

class LpiCacheTest : public ::testing::Test {
 protected:
  // The cache is a single instance shared by the whole process, so without this the items of one
  // test would still be there in the next.
  void SetUp() override { cache().clear(); }
  static LpiCache &cache() { return LpiCache::instance(); }
};

TEST_F(LpiCacheTest, EmptyCacheHoldsNoId) {
  for (uint16_t id = 0; id < 64; ++id)
    EXPECT_FALSE(cache().is_cached(id)) << id;
  EXPECT_TRUE(cached_ids(4).empty());
}

TEST_F(LpiCacheTest, PutKeepsTheFirstSixteenItems) {
  const std::vector<LpiItem> given = items(40, 1000);
  EXPECT_EQ(cache().put(21, given.data(), given.size()), 16u);
  EXPECT_TRUE(cache().is_cached(21));
  EXPECT_EQ(cached_ids(21), ids_of(given, 16));

  // cached_ids compares ids only; the last kept item, with score 115, shows that the other fields
  // are copied too.
  std::vector<LpiItem> out(16);
  ASSERT_EQ(cache().get(21, out.data(), 16), 16u);
  EXPECT_EQ(out[15].score, given[15].score);
  EXPECT_EQ(out[15].lma_len, given[15].lma_len);
}

TEST_F(LpiCacheTest, GetCopiesAtMostMax) {
  const std::vector<LpiItem> given = items(15, 1);
  cache().put(2, given.data(), given.size());
  EXPECT_EQ(cached_ids(2, 3), ids_of(given, 3));
  EXPECT_TRUE(cached_ids(2, 0).empty());
}

TEST_F(LpiCacheTest, PutOfNothingLeavesTheIdUncached) {
  const std::vector<LpiItem> given = items(1, 1);
  EXPECT_EQ(cache().put(3, given.data(), 0), 0u);
  EXPECT_FALSE(cache().is_cached(3));
}

// The second list is shorter, so any item left over from the first would show up after ids 500 and
// 501.
TEST_F(LpiCacheTest, SecondPutReplacesTheFirstEntirely) {
  const std::vector<LpiItem> first = items(15, 1), second = items(2, 500);
  cache().put(8, first.data(), first.size());
  EXPECT_EQ(cache().put(8, second.data(), second.size()), 2u);
  EXPECT_EQ(cached_ids(8), ids_of(second, 2));
}

TEST_F(LpiCacheTest, SlotsAreIndependentAndIdsPastElevenBitsAreNeverCached) {
  // One list is an item short of the limit and the other exactly at it; their ids, 1 to 15 and 100
  // to 115, do not overlap, so a mix-up of slots would show.
  const std::vector<LpiItem> half = items(15, 1), full = items(16, 100);
  cache().put(29, half.data(), half.size());
  EXPECT_EQ(cache().put(2047, full.data(), full.size()), 16u) << "the largest full id";
  EXPECT_EQ(cache().put(LpiCache::kLpiCacheIds, full.data(), full.size()), 0u);
  EXPECT_FALSE(cache().is_cached(LpiCache::kLpiCacheIds));
  EXPECT_EQ(cached_ids(2047), ids_of(full, 16));
  EXPECT_EQ(cached_ids(29), ids_of(half, 15));
  // The neighbours of 29 and the lowest id must not have picked up items from the puts above.
  EXPECT_TRUE(cached_ids(30).empty());
  EXPECT_TRUE(cached_ids(28).empty());
  EXPECT_TRUE(cached_ids(0).empty());
}

// A decoder claims the cache before each search: its own items survive while
// its dictionaries stay as they were, another decoder's never do.
TEST_F(LpiCacheTest, ClaimKeepsTheItemsOfTheSameOwnerOnly) {
  // Only the addresses serve as owners; the equal values play no part.
  const int first = 0, second = 0;
  const std::vector<LpiItem> given = items(3, 7);
  struct Step {
    const void *owner;
    bool keep;
    bool still_cached;
  };
  const Step steps[] = {
      {&first, true, false},   // another owner than the last: emptied
      {&first, true, true},    // the same owner, unchanged dictionaries
      {&first, false, false},  // the same owner, changed dictionaries
      {&second, true, false},  // another owner
  };
  // Makes second the last owner, so that the first step is a change of owner.
  cache().claim(&second, true);
  for (const Step &step : steps) {
    // Filled again in each step, because a claim may have emptied the cache, and before the claim,
    // whose effect on these items is what is checked.
    cache().put(40, given.data(), given.size());
    cache().claim(step.owner, step.keep);
    EXPECT_EQ(cache().is_cached(40), step.still_cached) << (&step - steps);
  }
}

// Each id is filled first, so a slot that clear missed would be reported by its id.
TEST_F(LpiCacheTest, ClearEmptiesEverySlot) {
  const std::vector<LpiItem> given = items(5, 1);
  for (uint16_t id = 0; id < LpiCache::kLpiCacheIds; ++id)
    cache().put(id, given.data(), given.size());
  cache().clear();
  for (uint16_t id = 0; id < LpiCache::kLpiCacheIds; ++id)
    EXPECT_FALSE(cache().is_cached(id)) << id;
}

}  // namespace
