// SPDX-License-Identifier: MIT
// The optional word-pair model beside the system dictionary. Its pairs are
// of words, as the corpora were segmented; every system lemma names the word
// it begins with (its head) and the word it ends with (its tail), so that a
// phrase lemma takes the context of its last word and is weighed after a
// context by its first. After a lemma whose tail is a context, a lemma whose
// head the model lists there costs its own score plus the pair's adjustment,
// any other system lemma its own score plus the context's back-off and the
// adjustment of its hanzi pair: the last hanzi of the context lemma and the
// first of the next, from the far denser counts of adjacent hanzi, which
// again back off to the hanzi's own back-off when unseen.
//
// The file is mapped read-only and used in place. open checks the header,
// the fingerprint of the system dictionary it was built for, the checksum of
// everything after the header and every index the lookups rely on; on any
// failure it holds nothing and says why. See docs/formats/pair-model.md.
// It runs in two steps, check_file and bind, so that the first, which needs
// nothing from the dictionary, can run while the dictionary loads.
//
// Error contract: open returns false with the reason for any file that does
// not fit; lookups of a lemma the model does not hold give empty successors.
// Nothing raises MV_CHECK.
#pragma once

#include <QFile>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "dictdef.h"

namespace ime_pinyin {

class PairModel {
 public:
  static constexpr char kMagic[8] = {'M', 'V', 'P', 'A', 'I', 'R', 'S', 0};
  static constexpr uint32_t kVersion = 2;
  static constexpr size_t kHeaderBytes = 40;
  static constexpr size_t kCodeCount = 256;
  // Stored adjustments are offset by this, so that they fit unsigned codes.
  static constexpr int32_t kAdjustmentBias = 32768;

  // The table of the words seen after one context word: count slots (a
  // power of two), each a word or the free mark (the word count), with codes;
  // a word sits at its slot_of or at the first free place after it.
  struct Successors {
    const uint32_t *words = nullptr;
    const uint8_t *codes = nullptr;
    uint32_t count = 0;
    uint16_t backoff = 0;  // added to the own score of a system lemma whose head is not listed
    uint32_t context = 0;  // the context word
    uint16_t hanzi = 0;    // the last hanzi of the context lemma, hanzi_count() for none
    // The table of the hanzi seen after that hanzi, as for the words, when
    // the lemma is a context and its hanzi has successors (else no slots),
    // and what an unlisted hanzi after it adds.
    const uint16_t *hanzi_right = nullptr;
    const uint8_t *hanzi_codes = nullptr;
    uint32_t hanzi_slots = 0;
    int32_t hanzi_backoff = 0;
  };

  PairModel() = default;
  ~PairModel();
  PairModel(const PairModel &) = delete;
  PairModel &operator=(const PairModel &) = delete;

  // Maps the file and checks it against the system dictionary's fingerprint
  // and lemma slot count; false, with *why set and nothing held, when it does
  // not fit.
  bool open(const char *path, uint64_t dict_fingerprint, uint32_t lemma_slots, QString *why);
  // open's first step: maps the file and checks all that does not depend
  // on the dictionary, keeping what it found for bind. Not loaded yet.
  void check_file(const char *path);
  // open's second step, after check_file: the model is loaded when the file
  // passed and was built for this dictionary; else false with *why set to
  // what open reports, and nothing held.
  bool bind(uint64_t dict_fingerprint, uint32_t lemma_slots, QString *why);
  void close();
  bool loaded() const { return bound_; }

  // The successors after the lemma's tail word; empty (no words, back-off 0)
  // when the lemma is no context, which includes every id of no system lemma.
  Successors after(LemmaIdType left) const {
    Successors s;
    if (left >= slot_count_)
      return s;
    const uint32_t word = tail_[left];
    const uint32_t begin = first_pair_[word];
    s.words = right_words_ + begin;
    s.codes = pair_codes_ + begin;
    s.count = first_pair_[word + 1] - begin;
    s.backoff = s.count > 0 ? backoff_costs_[backoff_codes_[word]] : 0;
    s.context = word;
    s.hanzi = hanzi_last_[left];
    if (s.count > 0 && s.hanzi < hanzi_count_) {
      const uint32_t hanzi_begin = hanzi_first_pair_[s.hanzi];
      s.hanzi_right = hanzi_right_ + hanzi_begin;
      s.hanzi_codes = hanzi_codes_ + hanzi_begin;
      s.hanzi_slots = hanzi_first_pair_[s.hanzi + 1] - hanzi_begin;
      s.hanzi_backoff = hanzi_costs_[hanzi_backoff_codes_[s.hanzi]];
    }
    return s;
  }
  // What the hanzi pair (the context lemma's last hanzi, a lemma's first
  // hanzi) adds to a system lemma whose head is not listed after s: the
  // pair's adjustment when the model lists it, else the back-off of the
  // context hanzi; 0 when the context lemma is no context (nothing backs
  // off after it), either hanzi is none or the context hanzi has no
  // successors.
  int32_t hanzi_adjustment(const Successors &s, uint16_t first_hanzi) const;
  // As prefetch, for the slot where hanzi_adjustment's lookup starts.
  void prefetch_hanzi(const Successors &s, uint16_t first_hanzi) const {
    if (s.hanzi_slots > 0)
      __builtin_prefetch(s.hanzi_right + (word_hash(first_hanzi) & (s.hanzi_slots - 1)));
  }
  // True when the model lists the system lemma's head after the context s,
  // with *adjustment set to what the pair adds to the lemma's own score.
  bool find_pair(const Successors &s, LemmaIdType right, int32_t *adjustment) const {
    const uint32_t word = head_of(right);
    return find_word(s, word, word_hash(word), adjustment);
  }
  // No lemma after the context s costs less than its own score plus this,
  // at most 0 (user lemmas keep their own scores): the least of the listed
  // pairs' adjustments and of lowest_backoff; each found from its table on
  // its first use and kept.
  int32_t lowest_adjustment(const Successors &s) {
    if (0 == s.count || s.context >= word_count_)
      return 0;
    const int16_t lowest = lowest_[s.context];
    const int32_t of_words = kLowestUnknown != lowest ? lowest : find_lowest_adjustment(s);
    return std::min(of_words, lowest_backoff(s));
  }
  // No system lemma whose head the context s does not list costs less than
  // its own score plus this: the back-off plus the least hanzi adjustment
  // after s's hanzi (found from its table on its first use and kept).
  int32_t lowest_backoff(const Successors &s) {
    if (0 == s.count || s.hanzi >= hanzi_count_)
      return s.backoff;
    const int16_t of_hanzi = lowest_hanzi_[s.hanzi];
    return s.backoff +
           (kLowestUnknown != of_hanzi ? of_hanzi : find_lowest_hanzi_adjustment(s.hanzi));
  }
  // The head word of a lemma id; word_count() for none.
  uint32_t head_of(LemmaIdType id) const { return id < slot_count_ ? head_[id] : word_count_; }
  // The index of a lemma id's first hanzi; hanzi_count() for none.
  uint16_t first_hanzi_of(LemmaIdType id) const {
    return id < slot_count_ ? hanzi_first_[id] : static_cast<uint16_t>(hanzi_count_);
  }
  // find_pair for a head word and its word_hash already taken, which a
  // caller that looks one word up after several contexts takes once.
  bool find_word(const Successors &s, uint32_t word, uint32_t hash, int32_t *adjustment) const;
  // Asks the processor to fetch the slot where a lookup of the word starts, so
  // that the lookups of several items overlap their memory waits.
  void prefetch(const Successors &s, uint32_t hash) const {
    if (s.count > 0)
      __builtin_prefetch(s.words + (hash & (s.count - 1)));
  }

  // A word's first slot in a table of slot_mask + 1 slots is its hash & slot_mask.
  static uint32_t word_hash(uint32_t word) {
    const uint32_t h = word * 2654435761u;
    return h ^ (h >> 16);
  }
  static uint32_t slot_of(uint32_t word, uint32_t slot_mask) { return word_hash(word) & slot_mask; }

  uint32_t slot_count() const { return slot_count_; }
  uint32_t word_count() const { return word_count_; }
  uint32_t pair_count() const { return pair_count_; }
  uint32_t hanzi_count() const { return hanzi_count_; }
  size_t file_size() const { return size_; }

 private:
  // The slot of key in an open-addressing table of table_size keys (a power of
  // two; free slots hold free_mark) whose probes start at hash; table_size when
  // the table does not hold it.
  template <typename Key>
  static uint32_t find_slot(const Key *keys, uint32_t table_size, Key key, uint32_t hash,
                            Key free_mark);
  // lowest_adjustment on the context's first use: scans its table.
  int32_t find_lowest_adjustment(const Successors &s);
  int32_t find_lowest_hanzi_adjustment(uint16_t hanzi);
  // Checks the mapped bytes and sets the array pointers; the reason on
  // failure. Sets built_for_ first when the header is one of this format.
  const char *check_and_set(const unsigned char *bytes);

  QFile file_;
  // What check_file found, for bind: the problem (empty when none), and
  // whether the header names the dictionary the model was built for (a
  // model of another dictionary is refused as such before any later problem).
  QString file_problem_;
  bool header_read_ = false;
  uint64_t built_for_fingerprint_ = 0;
  uint32_t built_for_slots_ = 0;
  bool bound_ = false;
  size_t size_ = 0;
  uint32_t slot_count_ = 0;
  uint32_t word_count_ = 0;
  uint32_t pair_count_ = 0;
  uint32_t hanzi_count_ = 0;
  int32_t adjustments_[kCodeCount] = {};
  int32_t hanzi_costs_[kCodeCount] = {};
  uint16_t backoff_costs_[kCodeCount] = {};
  // Into the mapping: head and tail word of each lemma slot (word_count_ for
  // none), the first pair of each word (word_count_ + 2 entries, the last
  // two equal, so that "none" has no pairs), each word's back-off code, the
  // pairs' right words and codes.
  const uint32_t *head_ = nullptr;
  const uint32_t *tail_ = nullptr;
  const uint32_t *first_pair_ = nullptr;
  const uint8_t *backoff_codes_ = nullptr;
  const uint32_t *right_words_ = nullptr;
  const uint8_t *pair_codes_ = nullptr;
  // The same for hanzi: first and last hanzi of each lemma slot, the first
  // pair of each hanzi, its back-off code, the pairs' right hanzi and codes.
  const uint16_t *hanzi_first_ = nullptr;
  const uint16_t *hanzi_last_ = nullptr;
  const uint32_t *hanzi_first_pair_ = nullptr;
  const uint8_t *hanzi_backoff_codes_ = nullptr;
  const uint16_t *hanzi_right_ = nullptr;
  const uint8_t *hanzi_codes_ = nullptr;
  // lowest_adjustment of each context word and the least hanzi adjustment
  // after each hanzi, kLowestUnknown until asked.
  static constexpr int16_t kLowestUnknown = 1;
  std::unique_ptr<int16_t[]> lowest_;
  std::unique_ptr<int16_t[]> lowest_hanzi_;
};

// Any mask below the slot count keeps the probes inside the table, and at
// most that many probes are made, whatever the file holds.
template <typename Key>
inline uint32_t PairModel::find_slot(const Key *keys, uint32_t table_size, Key key, uint32_t hash,
                                     Key free_mark) {
  const uint32_t mask = table_size - 1;
  uint32_t slot = hash & mask;
  for (uint32_t probe = 0; probe < table_size; ++probe) {
    const Key held = keys[slot];
    if (held == key)
      return slot;
    if (held == free_mark)
      break;
    slot = (slot + 1) & mask;
  }
  return table_size;
}

// Inline: the decoder looks up several items after every node it extends.
inline bool PairModel::find_word(const Successors &s, uint32_t word, uint32_t hash,
                                 int32_t *adjustment) const {
  if (word >= word_count_)
    return false;
  const uint32_t slot = find_slot(s.words, s.count, word, hash, word_count_);
  if (slot == s.count)
    return false;
  *adjustment = adjustments_[s.codes[slot]];
  return true;
}

inline int32_t PairModel::hanzi_adjustment(const Successors &s, uint16_t first_hanzi) const {
  if (0 == s.hanzi_slots || first_hanzi >= hanzi_count_)
    return 0;
  const uint32_t slot = find_slot(s.hanzi_right, s.hanzi_slots, first_hanzi, word_hash(first_hanzi),
                                  static_cast<uint16_t>(hanzi_count_));
  return slot < s.hanzi_slots ? hanzi_costs_[s.hanzi_codes[slot]] : s.hanzi_backoff;
}

// The offsets of the parts of a model file, shared by the loader and the
// builder: the word part from the slot, word and pair counts, then the
// hanzi part, whose own counts (hanzi, hanzi pair slots) lie at
// hanzi_counts_offset.
struct PairModelLayout {
  size_t head_offset;
  size_t tail_offset;
  size_t first_pair_offset;
  size_t backoff_code_offset;
  size_t right_word_offset;
  size_t pair_code_offset;
  size_t hanzi_counts_offset;
  size_t hanzi_cost_table_offset;
  size_t hanzi_first_offset;
  size_t hanzi_last_offset;
  size_t hanzi_first_pair_offset;
  size_t hanzi_backoff_code_offset;
  size_t hanzi_right_offset;
  size_t hanzi_code_offset;
  size_t file_size;
};
PairModelLayout pair_model_layout(uint32_t slot_count, uint32_t word_count, uint32_t pair_count,
                                  uint32_t hanzi_count, uint32_t hanzi_pair_count);

}  // namespace ime_pinyin
