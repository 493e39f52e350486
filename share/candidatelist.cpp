// SPDX-License-Identifier: MIT
#include "candidatelist.h"

#include <algorithm>
#include <new>

#include "itemorder.h"
#include "spellingexpansion.h"
#include "utf16.h"

namespace ime_pinyin {

namespace {

// Equal texts are ordered by descending score, so that the walk that keeps
// the lower score of each later copy ends with the lowest of the run.
struct ByText {
  bool operator()(const LpiStrItem &a, const LpiStrItem &b) const {
    const int diff = u16_compare(a.str, b.str);
    if (diff != 0)
      return diff < 0;
    if (a.lpi.score != b.lpi.score)
      return a.lpi.score > b.lpi.score;
    return a.lpi.id < b.lpi.id;
  }
};

bool is_single_hanzi(const char16 *text, char16 hanzi) {
  return nullptr != text && text[0] == hanzi && 0 == text[1];
}

// Candidates ordered at least at the first read: the lemmas of a page of
// ten, after the sentence.
constexpr uint32_t kMinOrderedItems = 9;

constexpr uint16_t kTextBufLen = CandidateList::kTextLen;

}  // namespace

void CandidateList::clear() {
  total_ = 0;
  groups_ = 0;
  first_group_end_ = 0;
  ordered_end_ = 0;
  run_num_ = 0;
}

size_t CandidateList::lookup(const DictPair &dicts, const uint16_t *splids, uint16_t splid_num,
                             LpiItem *out, size_t room) {
  size_t num = 0;
  // The system dictionary's lemmas first.
  for (AtomDictBase *dict : dicts.dicts) {
    if (nullptr == dict)
      continue;
    const size_t found = dict->lookup_lemmas(splids, splid_num, out + num, room - num);
    if (1 == splid_num)
      dict->fill_hanzi(out + num, found);
    num += found;
  }
  return num;
}

size_t CandidateList::lookup_changed_readings(const DictPair &dicts,
                                              const SpellingExpansion &expansion,
                                              const uint16_t *splids, uint16_t splid_num,
                                              LpiItem *out, size_t room) {
  ChangedReading readings[kMaxReadings];
  const size_t reading_num = expansion.changed_readings(splids, splid_num, readings, kMaxReadings);
  size_t num = 0;
  for (size_t r = 0; r < reading_num; ++r) {
    LpiItem *first = out + num;
    const size_t found = lookup(dicts, readings[r].ids, splid_num, first, room - num);
    const size_t kept = std::min(found, kMaxLemmasPerReading);
    select_smallest(first, first + kept, first + found, ByScore());
    const uint32_t penalty = readings[r].changes * SpellingExpansion::kChangePenalty;
    for (LpiItem *item = first; item != first + kept; ++item)
      item->score =
          static_cast<LmaScoreType>(std::min<uint32_t>(item->score + penalty, UINT16_MAX));
    num += kept;
  }
  return num;
}

uint32_t CandidateList::add_group(const DictPair &dicts, const uint16_t *splids, uint16_t splid_num,
                                  const char16 *sentence, const SpellingExpansion *expansion) {
  size_t num = 0;
  if (splid_num <= kMaxLemmaLen) {
    LpiItem *group = items_ + total_;
    const size_t room = kMaxItems - total_;
    const bool corrected =
        nullptr != expansion && std::any_of(splids, splids + splid_num, [expansion](uint16_t id) {
          return expansion->is_correction_id(id);
        });
    if (!corrected)
      num = lookup(dicts, splids, splid_num, group, room);
    if (nullptr != expansion)
      num += lookup_changed_readings(dicts, *expansion, splids, splid_num, group + num, room - num);
    if (0 != num) {
      num = splid_num > 1 ? dedup_by_text(dicts, group, num, room, sentence)
                          : dedup_by_hanzi(group, num, sentence);
    }
  }
  total_ += static_cast<uint32_t>(num);
  // The group's lemmas have one hanzi for each spelling id.
  if (0 != num) {
    if (0 != run_num_ && run_lens_[run_num_ - 1] == splid_num) {
      run_ends_[run_num_ - 1] = total_;
    } else if (run_num_ < kMaxRuns) {
      run_ends_[run_num_] = total_;
      run_lens_[run_num_++] = splid_num;
    } else {
      run_ends_[run_num_ - 1] = total_;
      run_lens_[run_num_ - 1] = 0;
    }
  }
  if (0 == groups_++)
    first_group_end_ = total_;
  return static_cast<uint32_t>(num);
}

const LpiItem &CandidateList::item(uint32_t index) {
  order_to(index + 1);
  return items_[index];
}

uint16_t CandidateList::text(const DictPair &dicts, uint32_t index, char16 *buf, uint32_t max_len) {
  const LpiItem &lemma = item(index);
  // A buffer with room for any lemma takes the text straight.
  if (max_len >= kTextBufLen && lemma.lma_len >= 1)
    return whole_text(dicts, lemma, buf);
  // A one-hanzi item carries its hanzi since its de-duplication.
  char16 text[kTextBufLen] = {lemma.hanzi};
  uint16_t text_len = lemma.lma_len;
  if (lemma.lma_len > 1)
    text_len = dicts.lemma_text(lemma.id, text, kTextBufLen);
  if (0 == text_len || text_len >= max_len)
    return 0;
  u16_copy_n(buf, text, text_len);
  buf[text_len] = 0;
  return text_len;
}

void CandidateList::texts(const DictPair &dicts, uint32_t first, uint32_t count, char16 *bufs,
                          uint16_t *lengths) {
  order_to(first + count);
  for (uint32_t k = 0; k < count; ++k) {
    const LpiItem &lemma = items_[first + k];
    lengths[k] = lemma.lma_len >= 1 ? whole_text(dicts, lemma, bufs + k * kTextLen) : 0;
  }
}

uint16_t CandidateList::whole_text(const DictPair &dicts, const LpiItem &lemma, char16 *buf) {
  // The lookup is bounded as for the buffer of the lemma's length in text.
  if (lemma.lma_len > 1)
    return dicts.lemma_text(lemma.id, buf, kTextBufLen);
  // A one-hanzi item carries its hanzi since its de-duplication.
  buf[0] = lemma.hanzi;
  buf[1] = 0;
  return 1;
}

void CandidateList::order_to(uint32_t end) {
  if (end <= ordered_end_)
    return;
  // Twice as many as before at least: reading the list page by page then
  // costs no more than sorting it once.
  end = std::min(total_, std::max({end, 2 * ordered_end_, kMinOrderedItems}));
  // Both orders are total and the items distinct, so each next part of a
  // group is the smallest of what the group has left, in order.
  if (ordered_end_ < first_group_end_) {
    const uint32_t group_part_end = std::min(end, first_group_end_);
    sort_prefix(items_ + ordered_end_, items_ + group_part_end, items_ + first_group_end_,
                ByScore());
    ordered_end_ = group_part_end;
  }
  if (end > ordered_end_) {
    if (0 != run_num_ && end < total_ && end - ordered_end_ <= kInsertionPrefix)
      select_by_runs(end);
    else
      sort_prefix(items_ + ordered_end_, items_ + end, items_ + total_, ByScorePerHanzi());
    // Items behind the ordered ones are now of any length.
    run_num_ = 0;
    ordered_end_ = end;
  }
}

void CandidateList::select_by_runs(uint32_t end) {
  LpiItem *front = items_ + ordered_end_;
  insertion_sort(front, items_ + end, ByScorePerHanzi());
  uint32_t run_start = 0;
  for (uint32_t r = 0; r < run_num_; run_start = run_ends_[r++]) {
    const uint32_t scan = std::max(run_start, end);
    if (scan < run_ends_[r])
      select_into_front(front, items_ + end, items_ + scan, items_ + run_ends_[r],
                        ByScorePerHanzi(), run_lens_[r]);
  }
}

size_t CandidateList::dedup_by_text(const DictPair &dicts, LpiItem *group, size_t num, size_t room,
                                    const char16 *sentence) {
  // The records go to the free tail after the items; those that do not fit are dropped.
  const size_t fit = (room - num) * sizeof(LpiItem) / sizeof(LpiStrItem);
  const size_t rec_num = std::min(num, fit);
  LpiStrItem *records = reinterpret_cast<LpiStrItem *>(group + num);
  for (size_t i = 0; i < rec_num; ++i) {
    new (records + i) LpiStrItem;
    records[i].lpi = group[i];
    records[i].str[0] = 0;
    dicts.lemma_text(group[i].id, records[i].str, kTextBufLen);
  }
  std::sort(records, records + rec_num, ByText());

  size_t remain_num = 0;
  for (size_t pos = 0; pos < rec_num; ++pos) {
    const bool is_sentence = nullptr != sentence && 0 == u16_compare(records[pos].str, sentence);
    if (pos > 0 && 0 == u16_compare(records[pos].str, records[pos - 1].str)) {
      if (is_sentence)
        continue;
      if (records[pos].lpi.score < records[pos - 1].lpi.score) {
        MV_CHECK(remain_num > 0);
        group[remain_num - 1] = records[pos].lpi;
      }
      continue;
    }
    if (is_sentence)
      continue;
    group[remain_num] = records[pos].lpi;
    ++remain_num;
  }
  return remain_num;
}

size_t CandidateList::dedup_by_hanzi(LpiItem *group, size_t num, const char16 *sentence) {
  // Kept for each hanzi: the item of the lowest score, of those the lowest
  // id, which is what a walk over the items sorted by hanzi and descending
  // score keeps; nothing for the sentence's hanzi. The list is sorted by a
  // total order when it is read, so the order of the kept items does not
  // matter, and a table by hanzi finds them in one pass instead of a sort.
  static_assert(kDedupSlots >= 2 * kMaxItems, "the table stays at most half full");
  MV_CHECK(num <= kMaxItems);
  uint32_t slot_bits = 6;
  while ((size_t{1} << slot_bits) < 2 * num)
    ++slot_bits;
  const size_t slot_mask = (size_t{1} << slot_bits) - 1;
  uint16_t kept_at[kDedupSlots];  // position + 1 of the item kept for a hanzi; 0 when free
  std::fill_n(kept_at, slot_mask + 1, 0);

  // In place: a kept item moves to position remain_num, never past pos.
  size_t remain_num = 0;
  for (size_t pos = 0; pos < num; ++pos) {
    const LpiItem item = group[pos];
    if (is_single_hanzi(sentence, item.hanzi))
      continue;
    size_t slot = (item.hanzi * 2654435761u >> (32 - slot_bits)) & slot_mask;
    while (0 != kept_at[slot] && group[kept_at[slot] - 1].hanzi != item.hanzi)
      slot = (slot + 1) & slot_mask;
    if (0 == kept_at[slot]) {
      group[remain_num] = item;
      kept_at[slot] = static_cast<uint16_t>(++remain_num);
      continue;
    }
    LpiItem &kept = group[kept_at[slot] - 1];
    if (item.score < kept.score || (item.score == kept.score && item.id < kept.id))
      kept = item;
  }
  return remain_num;
}

}  // namespace ime_pinyin
