// SPDX-License-Identifier: MIT
// The decoder's two dictionaries, reached through the common interface: the
// system dictionary and, when one loaded, the user dictionary. A lemma id
// names its dictionary by its range.
//
// Error contract: nothing fails; an id of no dictionary gives null and an
// empty text.
#pragma once

#include <cstddef>
#include <cstdint>

#include "atomdictbase.h"
#include "dictdef.h"

namespace ime_pinyin {

// Positions in DictPair::dicts, as in the handles of a match record.
constexpr size_t kSystemDict = 0;
constexpr size_t kUserDict = 1;
constexpr size_t kDictNum = 2;

struct DictPair {
  AtomDictBase *dicts[kDictNum] = {};  // [kUserDict] null without a user dictionary

  // The dictionary whose id range holds id_lemma; null for the root's id 0
  // and for a user id without a user dictionary.
  AtomDictBase *holder(LemmaIdType id_lemma) const {
    if (id_lemma >= kSysDictIdStart && id_lemma <= kSysDictIdEnd)
      return dicts[kSystemDict];
    if (id_lemma >= kUserDictIdStart && id_lemma <= kUserDictIdEnd)
      return dicts[kUserDict];
    return nullptr;
  }

  // The lemma's hanzi and a terminator, as lemma_string writes them; an id
  // of no dictionary writes an empty text. Returns the number of hanzi.
  uint16_t lemma_text(LemmaIdType id_lemma, char16 *str_buf, uint16_t str_max) const {
    AtomDictBase *dict = holder(id_lemma);
    if (nullptr != dict)
      return dict->lemma_string(id_lemma, str_buf, str_max);
    if (str_max > 0)
      str_buf[0] = 0;
    return 0;
  }
};

}  // namespace ime_pinyin
