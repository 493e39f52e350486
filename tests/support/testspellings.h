// SPDX-License-Identifier: MIT
// Small spelling tables for the tests of the spelling model: the bytes of a
// table or of a whole spelling section, and the trie built over a table.
#pragma once

#include <QByteArray>

#include <cstdint>
#include <cstring>
#include <vector>

#include "spellingtrie.h"

namespace spelling_test {

struct Spelling {
  const char *text;  // as stored: upper case, lower-case h of Ch, Sh, Zh
  uint8_t score;
};

constexpr uint32_t kEntrySize = 8;

// The entries in the order given, each zero-padded to entry_size with the
// score in its last byte.
inline QByteArray table_bytes(const std::vector<Spelling> &spellings,
                              uint32_t entry_size = kEntrySize) {
  QByteArray table;
  for (const Spelling &s : spellings) {
    QByteArray entry(static_cast<int>(entry_size), '\0');
    std::memcpy(entry.data(), s.text, std::strlen(s.text));
    entry[static_cast<int>(entry_size - 1)] = static_cast<char>(s.score);
    table += entry;
  }
  return table;
}

template <typename T>
void append_le(QByteArray *bytes, T value) {
  bytes->append(reinterpret_cast<const char *>(&value), sizeof(value));
}

// A spelling section as a system dictionary stores it.
inline QByteArray section_bytes(const std::vector<Spelling> &spellings, float score_amplifier,
                                uint8_t average_score) {
  QByteArray section;
  append_le<uint32_t>(&section, kEntrySize);
  append_le<uint32_t>(&section, static_cast<uint32_t>(spellings.size()));
  append_le<float>(&section, score_amplifier);
  append_le<uint8_t>(&section, average_score);
  return section + table_bytes(spellings);
}

// Rebuilds the process-wide trie over the spellings (score 0 where not given).
inline bool build_trie(const std::vector<Spelling> &spellings) {
  const QByteArray table = table_bytes(spellings);
  return ime_pinyin::SpellingTrie::instance().build(
      table.constData(), kEntrySize, static_cast<uint32_t>(spellings.size()), 1.0f, 0);
}

// The full id of a stored spelling ("ZhONG") in the built trie; 0 if absent.
inline uint16_t full_id(const char *text) {
  ime_pinyin::SpellingTrie &trie = ime_pinyin::SpellingTrie::instance();
  for (uint32_t i = 0; i < trie.spelling_count(); ++i) {
    const auto id = static_cast<uint16_t>(ime_pinyin::kFullSplIdStart + i);
    if (std::strcmp(trie.spelling_str(id), text) == 0)
      return id;
  }
  return 0;
}

}  // namespace spelling_test
