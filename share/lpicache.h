// SPDX-License-Identifier: MIT
// The process-wide cache of the best lemma items of a first spelling step,
// by spelling id: the same for every row, and asked for again and again.
// The items come from both dictionaries of the decoder that filled it, so a
// decoder claims the cache before it searches: the cache is emptied when
// another decoder used it last or when the claimer's dictionaries changed.
//
// Creation raises the engine's check failure when an allocation fails; put and
// get store and copy nothing for an id of kLpiCacheIds or more.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dictdef.h"

namespace ime_pinyin {

class LpiCache {
 public:
  // Every spelling id: full ids are 11 bits wide.
  static constexpr uint16_t kLpiCacheIds = 2048;
  // Items kept per id at most: as many as a lattice row tries with a pair model.
  static constexpr size_t kLpiCacheItems = 16;

  // The one cache of the process, created empty on the first call.
  static LpiCache &instance() { return nullptr != instance_ ? *instance_ : create(); }

  LpiCache(const LpiCache &) = delete;
  LpiCache &operator=(const LpiCache &) = delete;

  bool is_cached(uint16_t splid) const {
    return splid < kLpiCacheIds && lpi_cache_len_[splid] != 0;
  }
  // Stores the first min(count, kLpiCacheItems) items for splid, replacing
  // what it held.
  size_t put(uint16_t splid, const LpiItem *items, size_t count);
  // Copies up to max cached items of splid; returns how many.
  size_t get(uint16_t splid, LpiItem *items, size_t max) const;
  // Forgets every cached item; items of one dictionary mean nothing in another.
  void clear();
  // Makes owner the cache's user, first emptying it when another owner used
  // it last or when keep is false (the owner's dictionaries changed).
  void claim(const void *owner, bool keep);

 private:
  LpiCache();
  // Makes the one cache, on the first call of instance.
  static LpiCache &create();

  static LpiCache *instance_;    // the one cache, never destroyed
  LpiItem *lpi_cache_;           // owned: kLpiCacheIds * kLpiCacheItems items
  uint16_t *lpi_cache_len_;      // owned: items held per id; 0 means not cached
  const void *owner_ = nullptr;  // the decoder that filled the cache
};

}  // namespace ime_pinyin
