// SPDX-License-Identifier: MIT
// A writer process for the write-back tests: adds numbered words to a user
// dictionary, one open-add-close round each, and after each completed
// write-back prints the word's number on a line of its own. It runs until
// killed, or until it has written COUNT words.
// Usage: userdict_writer SYSTEM_DICT USER_DICT FIRST [COUNT]
#include <cstdio>
#include <cstdlib>

#include "dicttrie.h"
#include "userdict.h"
#include "writeback_words.h"

int main(int argc, char *argv[]) {
  if (argc < 4 || argc > 5)
    return 2;
  ime_pinyin::DictTrie system_dict;
  if (!system_dict.open_dict(argv[1], ime_pinyin::kSysDictIdStart, ime_pinyin::kSysDictIdEnd))
    return 1;
  const uint32_t first = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10));
  const uint32_t end = argc == 5 ? first + static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 10))
                                 : writeback_test::kWordCount;
  for (uint32_t k = first; k < end; ++k) {
    // Every round writes back: each is a fresh load, as if by a new process.
    ime_pinyin::g_user_dict_last_write = {};
    ime_pinyin::UserDict dict;
    if (!dict.open_dict(argv[2], ime_pinyin::kUserDictIdStart, ime_pinyin::kUserDictIdEnd))
      return 1;
    const writeback_test::Word word = writeback_test::word_at(k);
    if (0 == dict.add_lemma(word.text, word.splids, writeback_test::kWordLen, 1))
      return 1;
    dict.close_dict();
    std::printf("%u\n", k);
    std::fflush(stdout);
  }
  return 0;
}
