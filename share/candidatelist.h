// SPDX-License-Identifier: MIT
// The lemma candidates of one search: groups of the lemmas that match the
// first spellings after the fixed prefix, longest first, each text once.
//
// The list is put in order only as far as it is read: the first group by
// score, the later groups together by score per hanzi. A group keeps each
// text once, at its lowest score, and leaves out the text of the sentence,
// which the decoder offers as candidate 0.
//
// Error contract: add_group keeps what fits in kMaxItems and reports how many;
// text answers 0 for an unknown text. A broken invariant of the
// de-duplication (a group of more than kMaxItems items) raises MV_CHECK.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dictdef.h"
#include "dictpair.h"

namespace ime_pinyin {

class SpellingExpansion;

// An item with its text, used while one group is de-duplicated; the records
// live in the free tail of the item buffer.
struct LpiStrItem {
  LpiItem lpi;
  char16 str[kMaxLemmaLen + 1];  // the lemma's text, zero-terminated
};
static_assert(sizeof(LpiStrItem) == 28, "the de-duplication tail is sized for 28-byte records");

class CandidateList {
 public:
  static constexpr size_t kMaxItems = 1450;
  // Slots of the table that de-duplicates one-hanzi items by hanzi.
  static constexpr size_t kDedupSlots = 4096;

  // Empties the list; the next group added is the first.
  void clear();

  // Lemmas that one changed reading adds to a group at most.
  static constexpr size_t kMaxLemmasPerReading = 30;
  // Changed readings looked up at most for one group.
  static constexpr size_t kMaxReadings = 32;

  // Appends the group of the lemmas of both dictionaries whose spelling ids
  // are exactly splid_num ids from splids, without the text `sentence` (may
  // be null); returns how many items the group kept. With an expansion the
  // group also takes the best lemmas of each changed reading of the ids, their
  // scores raised by the penalty of their changes, and no exact reading
  // where an id is a correction id.
  uint32_t add_group(const DictPair &dicts, const uint16_t *splids, uint16_t splid_num,
                     const char16 *sentence, const SpellingExpansion *expansion = nullptr);

  uint32_t size() const { return total_; }

  // Item `index` of the list in its final order (index < size()).
  const LpiItem &item(uint32_t index);

  // Writes the text of item `index`, zero-terminated; returns its length, 0
  // when the text is unknown or does not fit max_len units with the terminator.
  uint16_t text(const DictPair &dicts, uint32_t index, char16 *buf, uint32_t max_len);
  // Units a text of texts() takes at most, terminator included.
  static constexpr uint32_t kTextLen = kMaxLemmaLen + 1;
  // Writes the texts of items first to first + count - 1 (within size()) as
  // text does, the k-th at bufs + k * kTextLen with its length at lengths[k].
  void texts(const DictPair &dicts, uint32_t first, uint32_t count, char16 *bufs,
             uint16_t *lengths);

 private:
  // Both dictionaries' lemmas of the ids, the hanzi of one-hanzi items filled.
  static size_t lookup(const DictPair &dicts, const uint16_t *splids, uint16_t splid_num,
                       LpiItem *out, size_t room);
  static size_t lookup_changed_readings(const DictPair &dicts, const SpellingExpansion &expansion,
                                        const uint16_t *splids, uint16_t splid_num, LpiItem *out,
                                        size_t room);
  // Writes the text of a lemma into a buffer of kTextLen units.
  static uint16_t whole_text(const DictPair &dicts, const LpiItem &lemma, char16 *buf);
  // Puts at least the first `end` items in their final order.
  void order_to(uint32_t end);
  // Orders items ordered_end_ to end - 1 from the rest by score per hanzi,
  // each run scanned with its length known.
  void select_by_runs(uint32_t end);
  // Keep each text once: for a group of lemmas of two or more hanzi by a sort
  // of their texts, for one-hanzi lemmas, which carry their hanzi, by a table
  // of the hanzi.
  size_t dedup_by_text(const DictPair &dicts, LpiItem *group, size_t num, size_t room,
                       const char16 *sentence);
  static size_t dedup_by_hanzi(LpiItem *group, size_t num, const char16 *sentence);

  // Items 0 to first_group_end_ - 1 are the first group; the first
  // ordered_end_ items are in their final order.
  LpiItem items_[kMaxItems];
  uint32_t total_ = 0;
  uint32_t groups_ = 0;
  uint32_t first_group_end_ = 0;
  uint32_t ordered_end_ = 0;
  // Runs of items of one length, in list order: run r ends before item
  // run_ends_[r] and its items have run_lens_[r] hanzi (0: mixed). Known
  // only until an ordering moves items between them (run_num_ then 0).
  static constexpr size_t kMaxRuns = kMaxLemmaLen;
  uint32_t run_ends_[kMaxRuns] = {};
  uint16_t run_lens_[kMaxRuns] = {};
  uint32_t run_num_ = 0;
};

}  // namespace ime_pinyin
