// SPDX-License-Identifier: MIT
// The lemma list of the system dictionary: the text of every system lemma,
// the readings of every single hanzi, and predictions.
//
// A lemma's id is its place in a list grouped by length: the lemma of L hanzi
// at index k of its group has id len_start_id_[L - 1] + k and its text at
// len_start_pos_[L - 1] + k * L in lemma_buf_.
//
// The lemma text is used in place, in the buffer the list was loaded from,
// which must outlive the list; the readings are copied.
//
// Error contract: load returns false for a short read, a failed allocation or
// a section whose counts, order or readings are inconsistent (so that no later
// lookup can leave its arrays). lemma_string_of answers 0 for any unusable
// request. spelling_ids_of_hanzi and predict raise MV_CHECK for requests that
// break their preconditions; every other query needs a loaded list.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dictdef.h"
#include "filerecords.h"

class QBuffer;

namespace ime_pinyin {

class SpellingTrie;

class DictList {
 public:
  // Compares the leading code units of two UTF-16 strings at any address;
  // negative, zero or positive as for bsearch.
  using CompareFunction = int (*)(const void *, const void *);
  // No position of the lemma text.
  static constexpr uint32_t kNoPosition = UINT32_MAX;

  DictList();
  ~DictList();
  DictList(const DictList &) = delete;
  DictList &operator=(const DictList &) = delete;

  // Reads the lemma list section from the buffer's position on, keeping the
  // lemma text where it lies in the buffer. The spelling trie must already
  // hold the same file's spelling table: readings are checked against it.
  bool load(QBuffer *device);
  // Frees the readings and forgets the text; initialized() keeps its value.
  void release();

  // Writes the lemma's hanzi and a zero; returns the number of hanzi, or 0
  // when the id is unknown or the lemma and its terminator do not fit in max.
  uint16_t lemma_string_of(LemmaIdType id_lemma, char16 *str_buf, uint16_t str_max) const;

  // Writes the full spelling ids with which hanzi can be read, narrowed by
  // half_splid unless it is 0; at most max_splids - 1 ids. The hanzi must
  // have a reading.
  uint16_t spelling_ids_of_hanzi(char16 hanzi, uint16_t half_splid, uint16_t *splids,
                                 uint16_t max_splids) const;

  // The first lemma of word_len hanzi for which cmp(key, lemma) is 0, as a
  // position in the lemma text; kNoPosition when there is none.
  uint32_t find_first_with_prefix(const char16 *key, uint16_t word_len, CompareFunction cmp) const;

  // Writes predictions for lemmas that begin with the hzs_len hanzi of
  // last_hzs, dropping those already held in the b4_used items before
  // npre_items; returns how many were written.
  size_t predict(const char16 *last_hzs, uint16_t hzs_len, PredictItem *npre_items, size_t npre_max,
                 size_t b4_used) const;

  // The hanzi of a lemma of one hanzi, as lemma_string_of writes it; 0 for
  // any other id.
  char16 single_hanzi_of(LemmaIdType id_lemma) const {
    if (!initialized_ || id_lemma < len_start_id_[0] || id_lemma >= len_start_id_[1])
      return 0;
    return lemma_text_[len_start_pos_[0] + (id_lemma - len_start_id_[0])];
  }

  // The number of hanzi of a lemma id of this list, 0 if the list holds no such id.
  uint16_t lemma_length_of(LemmaIdType id_lemma) const {
    uint16_t len = 0;
    if (id_lemma >= len_start_id_[0] && id_lemma < len_start_id_[kMaxLemmaLen]) {
      while (id_lemma >= len_start_id_[len + 1])
        ++len;
      ++len;
    }
    return len;
  }

  bool initialized() const { return initialized_; }
  uint32_t single_num() const { return single_num_; }
  // 9 entries each: [L - 1] is the first position / id of the lemmas of L
  // hanzi; [8] is the text length / one past the last id.
  const uint32_t *len_start_pos() const { return len_start_pos_; }
  const uint32_t *len_start_id() const { return len_start_id_; }
  // The lemma text of all groups, len_start_pos()[8] code units, as the file
  // holds them (at any address).
  const unsigned char *lemma_text_bytes() const { return lemma_text_.bytes(); }
  // The code unit at a position of the lemma text.
  char16 text_unit(uint32_t position) const { return lemma_text_[position]; }
  // Comparison of the first n (1 to 8) code units.
  CompareFunction compare_n(uint16_t n) const { return compare_n_[n - 1]; }

 private:
  // Start positions and ids agree with each other and with the bytes left.
  bool counts_are_consistent(QBuffer *device) const;
  // Singles sorted, readings valid in the spelling table, every hanzi of
  // every lemma has a reading, each length group sorted.
  bool content_is_consistent() const;
  // Each length group is sorted and every unit of the lemma text has a flag
  // set in has_reading (65536 flags).
  bool groups_are_sorted_and_read(const uint8_t *has_reading) const;
  LemmaIdType id_at_position(uint32_t position, uint16_t word_len) const;
  // The bytes of the lemma text from a position on.
  const unsigned char *text_at(uint32_t position) const {
    return lemma_text_.bytes() + size_t{sizeof(char16)} * position;
  }

  bool initialized_ = false;
  const SpellingTrie *spl_trie_;  // not owned: the process-wide spelling trie
  uint32_t single_num_ = 0;
  char16 *single_hz_ = nullptr;       // owned: single_num_ hanzi, ascending
  uint16_t *single_splid_ = nullptr;  // owned: full id * 32 + half id, parallel to single_hz_
  FileRecords<char16> lemma_text_;    // in place: len_start_pos_[8] code units, no terminators
  uint32_t len_start_pos_[kMaxLemmaLen + 1] = {};
  uint32_t len_start_id_[kMaxLemmaLen + 1] = {};
  CompareFunction compare_n_[kMaxLemmaLen];
};

}  // namespace ime_pinyin
