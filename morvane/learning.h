// SPDX-License-Identifier: MIT
// What a commit teaches the user dictionary. Not exported.
//
// Rules:
// - A lemma picked from the list is raised: a user lemma gets kPickRaise
//   more and its time of use set; a system lemma of two or more hanzi is
//   added to the user dictionary; a single system hanzi is left alone, so
//   that one pick does not reorder every reading of that syllable.
// - A committed text of 2 to 8 hanzi, made of several parts or being no
//   single lemma of either dictionary, is added as a user lemma with the
//   spelling ids of its parts. A longer text is cut between its parts into
//   runs of at most 8 hanzi, longest first from the left, and each run is
//   learned under the same rule.
// - At the user dictionary's limits (its trailer's maximum lemma count or
//   bytes, the id range of user lemmas, the 31-bit record offsets) the least
//   recently used user lemmas make room: the oldest week of use first, of
//   those the least frequent, then the earliest added. They are removed
//   (recorded as removals for the merge with other processes) and their
//   records dropped, at most 8 for one new lemma.
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

#include "dictdef.h"

namespace ime_pinyin {
class AtomDictBase;
class UserDict;
}  // namespace ime_pinyin

namespace Morvane {
namespace internal {

// One piece of a committed text: what a pick fixed, or what an early commit took.
struct CommitPart {
  QString text;
  QString letters;                              // the letters it covered, as typed
  std::vector<ime_pinyin::LemmaIdType> lemmas;  // the lemmas that make it, in order
  std::vector<uint16_t> splids;                 // one full spelling id per hanzi; empty if unknown
  bool picked_lemma = false;                    // a lemma of the list that the user picked
  qint32 candidate = 0;                         // its index in the list it was picked from
};

class Learner {
 public:
  Learner(ime_pinyin::AtomDictBase *system, ime_pinyin::UserDict *user)
      : system_(system), user_(user) {}

  // Learns the commit; returns the user lemmas that now stand for the runs
  // of its text, so that the caller can check that the text comes first.
  std::vector<ime_pinyin::LemmaIdType> learn(const std::vector<CommitPart> &parts);
  // Raises a user lemma by its own frequency again; false at the limit.
  bool boost(ime_pinyin::LemmaIdType id);

 private:
  void raise_picked(const CommitPart &part);
  struct Lemma {
    std::vector<ime_pinyin::char16> text;
    std::vector<uint16_t> splids;
  };
  // Learns parts begin to end - 1 as one text, which *lemma receives;
  // false when it is not a lemma the user dictionary holds now.
  bool learn_run(const std::vector<CommitPart> &parts, size_t begin, size_t end, Lemma *lemma);
  // Removes the least recently used user lemma, the least frequent and then
  // the oldest of those, and drops its record; false when there is none.
  bool evict_least_recent();
  // Adds the text or raises it when it is there already; 0 when it cannot be added.
  ime_pinyin::LemmaIdType add_or_raise(const std::vector<ime_pinyin::char16> &text,
                                       const std::vector<uint16_t> &splids);
  bool is_single_lemma(const std::vector<ime_pinyin::char16> &text,
                       const std::vector<uint16_t> &splids);

  ime_pinyin::AtomDictBase *system_;
  ime_pinyin::UserDict *user_;
};

}  // namespace internal
}  // namespace Morvane
