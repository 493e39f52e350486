// SPDX-License-Identifier: MIT
// The checks a user dictionary file must pass before anything reads it, each
// failure named with its section and file offset.
//
// Error contract: the checks return false with the first problem named;
// nothing raises MV_CHECK.
#pragma once

#include <cstdint>
#include <string>

#include "userdict.h"

namespace ime_pinyin {

// The first check a file failed; empty text when it passed them all.
struct UserDictProblem {
  std::string text;  // what and where, such as "lemma area, file offset 16: ..."
  // Only the spelling ids are wrong: the file is whole, but was made with
  // another system dictionary's spelling table. It is not damaged and is
  // kept as it is.
  bool foreign_spellings = false;

  bool found() const { return !text.empty(); }
};

// The lemma area and the arrays of a dictionary as bytes, in file order;
// their sizes come from the trailer.
struct UserDictArrays {
  UserDictTrailer trailer;
  const uint8_t *lemmas;    // record_bytes bytes
  const uint8_t *offsets;   // record_count entries
  const uint8_t *predicts;  // record_count entries
  const uint8_t *syncs;     // sync_count entries
};

// The size that the trailer's counts give the file.
uint64_t user_dict_expected_size(const UserDictTrailer &trailer);

// Everything the lookups and updates rely on, in time linear in the size: the
// records tile the lemma area and hold full ids of the loaded spelling table,
// every array entry names a record, and the trailer's counts agree with each
// other. False with *problem set at the first check that fails.
bool check_user_dict_arrays(const UserDictArrays &arrays, UserDictProblem *problem);

// The whole file's bytes: the version word, the size the trailer gives, then
// the arrays.
bool check_user_dict_file(const uint8_t *data, uint64_t size, UserDictProblem *problem);

}  // namespace ime_pinyin
