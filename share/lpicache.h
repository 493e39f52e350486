// SPDX-License-Identifier: MIT
// The process-wide cache of the best lemma items of a first spelling step
// that is a half id (an abbreviation such as B or Zh).
//
// Creation raises the engine's check failure when an allocation fails; put and
// get store and copy nothing for an id of 30 or more.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dictdef.h"

namespace ime_pinyin {

class LpiCache {
 public:
  static constexpr uint16_t kLpiCacheIds = kFullSplIdStart;  // ids 0 to 29
  static constexpr size_t kLpiCacheItems = 15;               // items kept per id

  // The one cache of the process, created empty on the first call.
  static LpiCache &instance();

  LpiCache(const LpiCache &) = delete;
  LpiCache &operator=(const LpiCache &) = delete;

  bool is_cached(uint16_t splid) const;
  // Stores the first min(count, 15) items for splid, replacing what it held.
  size_t put(uint16_t splid, const LpiItem *items, size_t count);
  // Copies up to max cached items of splid; returns how many.
  size_t get(uint16_t splid, LpiItem *items, size_t max) const;
  // Forgets every cached item; items of one dictionary mean nothing in another.
  void clear();

 private:
  LpiCache();

  static LpiCache *instance_;  // the one cache, never destroyed
  LpiItem *lpi_cache_;         // owned: kLpiCacheIds * kLpiCacheItems items
  uint16_t *lpi_cache_len_;    // owned: items held per id; 0 means not cached
};

}  // namespace ime_pinyin
