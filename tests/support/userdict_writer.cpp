// SPDX-License-Identifier: MIT
// A writer process for the write-back tests: adds numbered words to a user
// dictionary, one open-add-close round each, in which it also raises the
// frequency of the word before by one when the file holds it. After each
// completed write-back it prints the word's number on a line of its own; a
// round whose write-back failed is run again. It runs until killed, or until
// it has written COUNT words.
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
  for (uint32_t k = first; k < end;) {
    // Every round writes back: each is a fresh load, as if by a new process.
    ime_pinyin::g_user_dict_last_write = {};
    ime_pinyin::UserDict dict;
    if (!dict.open_dict(argv[2], ime_pinyin::kUserDictIdStart, ime_pinyin::kUserDictIdEnd))
      return 1;
    const writeback_test::Word word = writeback_test::word_at(k);
    if (0 == dict.add_lemma(word.text, word.splids, writeback_test::kWordLen, 1))
      return 1;
    if (k > 0) {
      const writeback_test::Word before = writeback_test::word_at(k - 1);
      const ime_pinyin::LemmaIdType id =
          dict.find_lemma_id(before.text, before.splids, writeback_test::kWordLen);
      if (id != 0 && 0 == dict.update_lemma(id, 1, true))
        return 1;
    }
    // A write-back that did not get the lock in time is not reported, and
    // the same word is tried again: the test takes every word below a
    // reported one to be in the file.
    if (!dict.close_dict())
      continue;
    std::printf("%u\n", k);
    std::fflush(stdout);
    ++k;
  }
  return 0;
}
