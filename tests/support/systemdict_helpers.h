// SPDX-License-Identifier: MIT
// Small helpers shared by the tests of the system lexicon: spelling ids by
// name, lemma ids by text, hanzi strings.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstring>
#include <vector>

#include "dicttrie.h"
#include "spellingtrie.h"

namespace systemdict_test {

using ime_pinyin::char16;
using ime_pinyin::DictTrie;
using ime_pinyin::kFullSplIdStart;
using ime_pinyin::LemmaIdType;
using ime_pinyin::LpiItem;
using ime_pinyin::SpellingTrie;

// The full id of a spelling in lower case ("zhong") in the loaded table; 0 if absent.
inline uint16_t full_id(const char *spelling) {
  SpellingTrie &trie = SpellingTrie::instance();
  for (uint32_t id = kFullSplIdStart; id < kFullSplIdStart + trie.spelling_count(); ++id) {
    if (QByteArray(trie.spelling_str(static_cast<uint16_t>(id))).toLower() == spelling)
      return static_cast<uint16_t>(id);
  }
  return 0;
}

// The half id of a letter ("B") or of Ch, Sh, Zh ("Zh").
inline uint16_t half_id(const char *letters) {
  const char letter =
      std::strlen(letters) == 2 ? static_cast<char>(letters[0] + 'a' - 'A') : letters[0];
  return static_cast<uint16_t>(std::strchr(SpellingTrie::kHalfIdLetters, letter) -
                               SpellingTrie::kHalfIdLetters);
}

// The code units of a text, without a terminator.
inline std::vector<char16> units(const QString &text) {
  std::vector<char16> result;
  for (QChar c : text)
    result.push_back(c.unicode());
  return result;
}

inline QString lemma_text(DictTrie &dict, LemmaIdType id) {
  char16 buf[ime_pinyin::kMaxLemmaLen + 1];
  const uint16_t len = dict.lemma_string(id, buf, ime_pinyin::kMaxLemmaLen + 1);
  return QString::fromUtf16(buf, len);
}

// The first lemma id with this text, 0 if the dictionary has none.
inline LemmaIdType lemma_id(DictTrie &dict, const QString &text) {
  const uint32_t *ids = dict.dict_list()->len_start_id();
  for (LemmaIdType id = ids[0]; id < ids[ime_pinyin::kMaxLemmaLen]; ++id) {
    if (lemma_text(dict, id) == text)
      return id;
  }
  return 0;
}

inline std::vector<QString> item_texts(DictTrie &dict, const LpiItem *items, size_t count) {
  std::vector<QString> texts;
  for (size_t i = 0; i < count; ++i)
    texts.push_back(lemma_text(dict, items[i].id));
  return texts;
}

}  // namespace systemdict_test
