// SPDX-License-Identifier: MIT
// The interface through which the decoder reaches both dictionaries: the
// read-only system dictionary and the user dictionary.
//
// Error contract: every operation reports ordinary failures through its result
// (false, 0); broken invariants of a loaded dictionary raise MV_CHECK.
#pragma once

#include <string>

#include <cstddef>
#include <cstdint>

#include "dictdef.h"

namespace ime_pinyin {

// What a dictionary looked like at one moment: the version of its lemmas and
// the milestones in use. The decoder takes one as each lattice row is done,
// so that it can take the row back later instead of decoding it again.
struct DictSnapshot {
  uint32_t lemmas_version;   // changes with every load and every change of a lemma or score
  uint16_t mile_stones_pos;  // milestones in use
  uint16_t marks_pos;        // marks in use
};

class AtomDictBase {
 public:
  virtual ~AtomDictBase() {}

  // Loads the dictionary file; its lemmas take ids from start_id to end_id.
  virtual bool open_dict(const char *file_name, LemmaIdType start_id, LemmaIdType end_id) = 0;
  // What the last open_dict found wrong with the file and what it did about
  // it; empty when it found nothing to say.
  virtual std::string open_report() const { return std::string(); }

  // Closes the dictionary, writing back what must be written; always true.
  virtual bool close_dict() = 0;

  // Number of lemmas held (0 for the system dictionary).
  virtual size_t lemma_count() = 0;

  // Step 0 forgets every milestone; another step keeps those older than from_handle.
  virtual void reset_milestones(uint16_t from_step, MileStoneHandle from_handle) = 0;

  // Extends the partial match from_handle by one spelling step. Writes the
  // lemmas completed by the step to lpi_items (never more than lpi_max), reports
  // the number held through lpi_num, and returns the handle of the extended
  // match (0 when nothing matched or there was no room to record it).
  virtual MileStoneHandle extend_by_step(MileStoneHandle from_handle, const DictExtArgs *dep,
                                         LpiItem *lpi_items, size_t lpi_max, size_t *lpi_num) = 0;

  // Writes the lemmas whose spelling ids match splid_str exactly (a half id
  // matches every full id it covers); returns how many, at most lpi_max.
  virtual size_t lookup_lemmas(const uint16_t *splid_str, uint16_t splid_str_len,
                               LpiItem *lpi_items, size_t lpi_max) = 0;

  // Writes the lemma's hanzi and a terminating zero; returns the number of
  // hanzi, 0 for an unknown id or a buffer too small.
  virtual uint16_t lemma_string(LemmaIdType id_lemma, char16 *str_buf, uint16_t str_max) = 0;

  // Sets the hanzi of each of the num items, lemmas of this dictionary: the
  // lemma's hanzi for a lemma of one hanzi, 0 for any other.
  virtual void fill_hanzi(LpiItem *items, size_t num) const = 0;

  // Writes one full spelling id per hanzi of the lemma and returns the lemma's
  // length; 0 when no spelling is found.
  virtual uint16_t lemma_spelling_ids(LemmaIdType id_lemma, uint16_t *splids, uint16_t splids_max,
                                      bool arg_valid) = 0;

  // Writes predictions for lemmas that begin with the last hzs_len hanzi typed.
  virtual size_t predict(const char16 *last_hzs, uint16_t hzs_len, PredictItem *npre_items,
                         size_t npre_max, size_t b4_used) = 0;

  // Adds a lemma, or sets the count of an existing one; returns its id or 0.
  virtual LemmaIdType add_lemma(const char16 *lemma_str, const uint16_t *splids, uint16_t lemma_len,
                                uint16_t count) = 0;

  // Changes a lemma's count and time of use; returns its id or 0.
  virtual LemmaIdType update_lemma(LemmaIdType lemma_id, int16_t delta_count, bool selected) = 0;

  // The id of the lemma with exactly this text and these spelling ids, or 0.
  virtual LemmaIdType find_lemma_id(const char16 *lemma_str, const uint16_t *splids,
                                    uint16_t lemma_len) = 0;

  // The score of the lemma with this text and these spelling ids.
  virtual LmaScoreType lemma_score_of(const char16 *lemma_str, const uint16_t *splids,
                                      uint16_t lemma_len) = 0;

  // The score of a lemma id.
  virtual LmaScoreType lemma_score(LemmaIdType lemma_id) = 0;

  // Marks a lemma removed; false when it is not held.
  virtual bool remove_lemma(LemmaIdType lemma_id) = 0;

  // Total count (frequency) of the lemmas held.
  virtual size_t total_lemma_count() = 0;

  // A hash of the lemma list, by which a file built for this dictionary (a
  // pair model) names it; 0 for a dictionary that has none.
  virtual uint64_t fingerprint() const { return 0; }

  // Tells the dictionary the total frequency of the other dictionaries.
  virtual void set_others_total(size_t count) = 0;

  // Writes the dictionary back to its file where that is allowed.
  virtual void flush() = 0;

  // The version of the lemmas and the milestones in use now.
  virtual DictSnapshot snapshot() const = 0;

  // True while every lookup answers as it did when the snapshot was taken:
  // the lemmas and scores are those of that version, and no reload is due.
  virtual bool unchanged_since(const DictSnapshot &snapshot) const = 0;

  // Puts back the milestones in use at the snapshot, so that those below them
  // are in use again. The caller guarantees that the lemmas are unchanged
  // and that no extension has written below them since (a reset writes
  // nothing); counts beyond the dictionary's arrays raise MV_CHECK.
  virtual void restore_milestones(const DictSnapshot &snapshot) = 0;
};

}  // namespace ime_pinyin
