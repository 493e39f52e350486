// SPDX-License-Identifier: MIT
// What the system dictionary found for second spelling steps: for the
// first-level nodes a first step reached and the spelling ids of a second
// step, the best lemma items the step offers and the runs of sons it
// reaches. The same two spellings come again and again, in one input and
// the next; a step found here reads no sons and no lemmas.
//
// Error contract: nothing fails; while the table cannot be allocated (it is
// allocated on the first store) nothing is kept and every find misses.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dictdef.h"

namespace ime_pinyin {

class StepCache {
 public:
  static constexpr size_t kItems = 5;       // best items kept of a step: as many as a row tries
  static constexpr size_t kRuns = 8;        // son runs kept; a step that reaches more is not kept
  static constexpr size_t kEntries = 4096;  // direct-mapped: a key has one slot

  // consecutive sons, as the milestones' marks name them
  struct SonRun {
    uint32_t first : 24;  // index of the first son in the deep nodes
    uint32_t num : 8;     // sons
  };
  struct Entry {
    uint64_t key;        // 0 for an empty slot
    uint16_t offered;    // items the step offered
    uint8_t item_num;    // min(offered, kItems): the best of them, ascending by ByScore
    uint8_t run_num;     // runs of sons with a match, in node order
    SonRun runs[kRuns];  // the runs
    LpiItem items[kItems];
  };

  StepCache() = default;
  ~StepCache();
  StepCache(const StepCache &) = delete;
  StepCache &operator=(const StepCache &) = delete;

  // The key of a step from the first-level nodes [first, first + num), the
  // root excluded, by the spelling ids [id_start, id_start + id_num): never 0.
  static uint64_t key(uint32_t first, uint32_t num, uint32_t id_start, uint32_t id_num) {
    return (uint64_t{first} << 40) | (uint64_t{num & 0xFF} << 32) | (uint64_t{id_start} << 16) |
           (id_num & 0xFFFF);
  }
  // The entry of key; null when it is not kept.
  const Entry *find(uint64_t key) const {
    if (nullptr == entries_)
      return nullptr;
    const Entry &entry = entries_[slot_of(key)];
    return entry.key == key ? &entry : nullptr;
  }
  // The slot for key, emptied of another key's entry, for the caller to fill;
  // null without a table.
  Entry *slot(uint64_t key);
  // Forgets every entry: they name nodes and lemmas of one dictionary, and
  // scores of one score table.
  void clear();

 private:
  static size_t slot_of(uint64_t key) {
    static_assert((kEntries & (kEntries - 1)) == 0, "a power of two");
    return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 52) & (kEntries - 1);
  }

  Entry *entries_ = nullptr;  // owned: kEntries, allocated on the first slot()
};

}  // namespace ime_pinyin
