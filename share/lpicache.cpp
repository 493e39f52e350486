// SPDX-License-Identifier: MIT
#include "lpicache.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace ime_pinyin {

// Keeps the items in one flat array, a fixed slot per id, beside an array of lengths that alone
// tells which items count. put fills a slot and sets its length, get copies no more than that
// length, and clear zeroes just the lengths.
LpiCache *LpiCache::instance_ = NULL;

LpiCache &LpiCache::create() {
  // Never destroyed: the cache lives until the process ends.
  instance_ = new (std::nothrow) LpiCache();
  MV_CHECK(NULL != instance_);
  return *instance_;
}

LpiCache::LpiCache() {
  lpi_cache_ = new (std::nothrow) LpiItem[kLpiCacheIds * kLpiCacheItems];
  MV_CHECK(NULL != lpi_cache_);
  lpi_cache_len_ = new (std::nothrow) uint16_t[kLpiCacheIds];
  MV_CHECK(NULL != lpi_cache_len_);
  // new[] leaves the lengths uninitialised, so they must be zeroed before is_cached or get reads
  // them.
  clear();
}

size_t LpiCache::put(uint16_t splid, const LpiItem *items, size_t count) {
  if (splid >= kLpiCacheIds)
    return 0;
  const size_t stored = std::min(count, kLpiCacheItems);
  // With 15 items per slot, id 2 is stored from item 30 on.
  std::copy(items, items + stored, lpi_cache_ + splid * kLpiCacheItems);
  // Storing 0 items leaves the id uncached.
  lpi_cache_len_[splid] = static_cast<uint16_t>(stored);
  return stored;
}

size_t LpiCache::get(uint16_t splid, LpiItem *items, size_t max) const {
  if (splid >= kLpiCacheIds)
    return 0;
  const size_t copied = std::min(max, static_cast<size_t>(lpi_cache_len_[splid]));
  const LpiItem *slot = lpi_cache_ + splid * kLpiCacheItems;
  std::copy(slot, slot + copied, items);
  return copied;
}

void LpiCache::clear() {
  std::memset(lpi_cache_len_, 0, sizeof(uint16_t) * kLpiCacheIds);
}

void LpiCache::claim(const void *owner, bool keep) {
  if (owner != owner_ || !keep)
    clear();
  owner_ = owner;
}

}  // namespace ime_pinyin
