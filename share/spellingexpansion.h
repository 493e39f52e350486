// SPDX-License-Identifier: MIT
// Fuzzy pairs and slip corrections as a table beside the spelling trie.
//
// For a set of options, every half and full spelling id lists the ids it may
// also stand for (z=zh lets ZONG stand for ZhONG), each with the number of
// changes that lead there. Misspelt forms that are no spelling (xign for
// xing) get correction ids, numbered after the full ids; a correction id
// lists the spellings it corrects to and never reaches a dictionary. The
// dictionaries only ever see their own ids, so neither changes format.
// Empty (no alternatives, no corrections) until built with some option on.
//
// Error contract: nothing fails; an unknown id has no alternatives and
// unknown letters have no correction id.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "dictdef.h"

namespace ime_pinyin {

class SpellingTrie;

// One bit a fuzzy pair or a correction.
enum SpellingOption : uint32_t {
  kFuzzyZZh = 1u << 0,
  kFuzzyCCh = 1u << 1,
  kFuzzySSh = 1u << 2,
  kFuzzyNL = 1u << 3,
  kFuzzyRL = 1u << 4,
  kFuzzyFH = 1u << 5,
  kFuzzyAnAng = 1u << 6,
  kFuzzyEnEng = 1u << 7,
  kFuzzyInIng = 1u << 8,
  kFuzzyIanIang = 1u << 9,
  kFuzzyUanUang = 1u << 10,
  kCorrectIgn = 1u << 11,  // xign for xing
  kCorrectUei = 1u << 12,  // guei for gui
  kCorrectIou = 1u << 13,  // liou for liu
  kCorrectUen = 1u << 14,  // luen for lun
  kCorrectV = 1u << 15,    // jv for ju, after j, q, x and y
};
constexpr uint32_t kAllSpellingOptions = (1u << 16) - 1;

struct SpellingAlternative {
  uint16_t id;      // a half or full id
  uint8_t changes;  // fuzzy pairs and corrections applied, 1 or 2
};

// The spellings of a lemma as typed, with some of them changed.
struct ChangedReading {
  uint16_t ids[kMaxLemmaLen];
  uint8_t changes;
};

class SpellingExpansion {
 public:
  // A lemma's spellings take at most this many changes together.
  static constexpr uint8_t kMaxChanges = 2;
  // Score units a lemma pays for each change, so that a lemma found both
  // ways ranks by its exact reading, and an exact reading of one lemma wins
  // over a changed reading of another unless that one is far likelier.
  static constexpr uint32_t kChangePenalty = 6000;

  // Builds the table for the trie's current spellings; options 0 or an
  // empty trie leave it empty.
  void build(SpellingTrie &trie, uint32_t options);
  void clear();

  uint32_t options() const { return options_; }
  bool has_corrections() const { return !forms_.empty(); }

  // The alternatives of a half, full or correction id, fewest changes first;
  // none for any other id.
  const SpellingAlternative *alternatives(uint16_t splid, size_t *count) const;

  bool is_correction_id(uint16_t splid) const {
    return splid >= first_correction_id_ &&
           static_cast<size_t>(splid - first_correction_id_) < forms_.size();
  }

  // The readings of the typed ids (maybe correction ids) with one spelling
  // changed to one of its alternatives, or two where a correction id needs a
  // second change; every correction id is changed. An initial alone is
  // changed only in a reading of one spelling: within a longer one it
  // matches hundreds of lemmas that seldom reach a page. Two fuzzy changes
  // together are left to the decoder's sentence, for the same reason. Writes
  // at most max readings; returns how many.
  size_t changed_readings(const uint16_t *typed, uint16_t splid_num, ChangedReading *out,
                          size_t max) const;

  // The correction id of letters (either case, maybe followed by separators)
  // that spell a misspelt form, else 0. *begins_form is set when the letters,
  // without separators, begin a longer misspelt form.
  uint16_t correction_id(const char *letters, uint16_t len, bool *begins_form) const;

 private:
  void add_alternatives_of_full(uint16_t full_id);
  void add_alternatives_of_half(SpellingTrie &trie, uint16_t half_id);
  void add_corrections();
  // The full id of a lower-case spelling, or 0.
  uint16_t full_id_of(const std::string &spelling) const;
  // Appends the alternatives of full_id with changes_so_far more changes.
  void append_fuzzy(uint16_t full_id, uint8_t changes_so_far,
                    std::vector<SpellingAlternative> *out) const;

  uint32_t options_ = 0;
  uint16_t first_correction_id_ = 0;
  // Lower-case spelling of full id kFullSplIdStart + k.
  std::vector<std::string> spellings_;
  // The same spellings with their ids, sorted by spelling.
  std::vector<std::pair<std::string, uint16_t>> ids_by_spelling_;
  // Alternatives of id k: alternatives_[k], ordered by changes.
  std::vector<std::vector<SpellingAlternative>> alternatives_;
  // Misspelt forms packed by pack_letters, ascending; form k has id
  // first_correction_id_ + k.
  std::vector<uint64_t> forms_;
};

}  // namespace ime_pinyin
