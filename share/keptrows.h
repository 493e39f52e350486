// SPDX-License-Identifier: MIT
// The lattice rows that a search may take back after a reset instead of
// decoding them again.
//
// A reset only rewinds the pools' counters: rows 1 to k of the last search
// that began at row 0 stay complete in the pools. Decoding a row reads the
// letters up to it, the rows before it, the dictionaries and the pool
// counters; a search after a reset that begins with the same letters, while
// the dictionaries hold the same lemmas, would make the same rows again. It
// takes them back with the pool counters of the last one and the milestones
// each dictionary had in use when that row was done. The lemma cache changes
// nothing: it serves the same first items a lookup would sort.
//
// Rows made after rows taken over without a reset may rest on milestones that
// a rewind could not give back exactly, so only a search from row 0 leaves
// rows to take back.
//
// Error contract: nothing fails; take_back answers 0 when no row can be taken.
#pragma once

#include <cstdint>

#include "atomdictbase.h"
#include "dictdef.h"
#include "dictpair.h"

namespace ime_pinyin {

// The number of leading letters that a and b share, at most limit; a zero
// letter ends the run.
inline uint32_t shared_letters(const char *a, const char *b, uint32_t limit) {
  uint32_t n = 0;
  while (n < limit && 0 != a[n] && a[n] == b[n])
    ++n;
  return n;
}

class KeptRows {
 public:
  // Keeps no rows; the search under way leaves none.
  void forget() {
    rows_ = 0;
    recording_ = false;
  }

  // For a search that begins at row 0: the number p of rows that it takes
  // back, those of the first letters of py (n letters) shared with
  // kept_letters while the dictionaries are unchanged, 0 when none; gives
  // each dictionary back its milestones of row p. From then on the kept rows
  // are those that this search will leave.
  uint32_t take_back(const char *kept_letters, const char *py, uint32_t n, const DictPair &dicts);

  // Row `row` is done: notes the dictionaries' milestones.
  void note_row(uint32_t row, const DictPair &dicts) {
    for (size_t d = 0; d < kDictNum; ++d) {
      if (nullptr != dicts.dicts[d])
        row_state_[row][d] = dicts.dicts[d]->snapshot();
    }
  }

  // The search is over with rows 1 to row_num: they are kept when it began
  // at row 0 and the dictionaries did not change meanwhile.
  void finish(uint32_t row_num, const DictPair &dicts);

  // The rows that may be taken back, and the milestones of dictionary d when
  // row `row` of them was done.
  uint32_t rows() const { return rows_; }
  const DictSnapshot &row_state(uint32_t row, size_t d) const { return row_state_[row][d]; }

 private:
  bool unchanged(const DictPair &dicts) const;

  uint32_t rows_ = 0;       // rows that may be taken back
  bool recording_ = false;  // the search under way began at row 0
  DictSnapshot begun_[kDictNum] = {};
  DictSnapshot row_state_[kMaxRowNum][kDictNum] = {};
};

}  // namespace ime_pinyin
