// SPDX-License-Identifier: MIT
// A user dictionary file of any content must load (a broken frame is replaced
// by an empty file) and then take lookups, changes of the lemmas it holds, an
// addition, a flush and a write-back that leaves a file which validates and
// holds the addition.
#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <string>

#include "dicttrie.h"
#include "fuzzpaths.h"
#include "harnesses.h"
#include "scratchfiles.h"
#include "unigramtable.h"
#include "userdict.h"
#include "userfilecheck.h"

namespace morvane_fuzz {
namespace {

using ime_pinyin::char16;
using ime_pinyin::DictExtArgs;
using ime_pinyin::DictTrie;
using ime_pinyin::kMaxLemmaLen;
using ime_pinyin::LemmaIdType;
using ime_pinyin::LpiItem;
using ime_pinyin::MileStoneHandle;
using ime_pinyin::PredictItem;
using ime_pinyin::UserDict;

constexpr size_t kItemMax = 64;
constexpr LemmaIdType kProbedUserLemmas = 16;

// A lemma of the small system dictionary, the source of well-formed keys.
struct Lemma {
  char16 text[kMaxLemmaLen + 1] = {};
  uint16_t splids[kMaxLemmaLen] = {};
  uint16_t len = 0;
};

Lemma system_lemma(DictTrie &dict, LemmaIdType id) {
  Lemma lemma;
  const uint16_t text_len = dict.lemma_string(id, lemma.text, kMaxLemmaLen + 1);
  lemma.len = dict.lemma_spelling_ids(id, lemma.splids, kMaxLemmaLen, false);
  if (0 == text_len || text_len != lemma.len)
    fail_check("the small system dictionary lacks a lemma");
  return lemma;
}

void look_up(UserDict &dict, const uint16_t *splids, uint16_t len) {
  LpiItem items[kItemMax];
  if (dict.lookup_lemmas(splids, len, items, kItemMax) > kItemMax)
    fail_check("lookup_lemmas reported more items than it may write");
  DictExtArgs dep = {};
  dict.reset_milestones(0, 0);
  MileStoneHandle handle = 0;
  for (uint16_t step = 0; step < len; ++step) {
    dep.splids[step] = splids[step];
    dep.splids_extended = step;
    dep.ext_len = 1;
    dep.id_start = splids[step];
    dep.id_num = 1;
    size_t item_num = 0;
    handle = dict.extend_by_step(handle, &dep, items, kItemMax, &item_num);
    if (item_num > kItemMax)
      fail_check("extend_by_step reported more items than it may write");
    if (0 == handle)
      break;
  }
}

// Reads back the lemmas the file holds and looks each up by its own key.
void probe_user_lemmas(UserDict &dict) {
  for (LemmaIdType k = 0; k < kProbedUserLemmas; ++k) {
    const LemmaIdType id = ime_pinyin::kUserDictIdStart + k;
    char16 text[kMaxLemmaLen + 1];
    const uint16_t text_len = dict.lemma_string(id, text, kMaxLemmaLen + 1);
    uint16_t splids[kMaxLemmaLen];
    const uint16_t len = dict.lemma_spelling_ids(id, splids, kMaxLemmaLen, false);
    if (text_len > kMaxLemmaLen || len > kMaxLemmaLen)
      fail_check("a user lemma reported more hanzi than fit");
    dict.lemma_score(id);
    if (0 == len)
      continue;
    look_up(dict, splids, len);
    if (text_len == len) {
      dict.find_lemma_id(text, splids, len);
      PredictItem predictions[kItemMax];
      dict.predict(text, 1, predictions, kItemMax, 0);
    }
  }
}

// Uses the first lemma the file holds, with a frequency change taken from the
// input's length, and removes the second; either may be missing.
void change_held_lemmas(UserDict &dict, size_t size) {
  const LemmaIdType first = ime_pinyin::kUserDictIdStart;
  dict.update_lemma(first, static_cast<int16_t>(static_cast<int>(size % 201) - 100), size % 2 == 0);
  dict.remove_lemma(first + 1);
}

// Whether a lemma is held and not removed, found by reading every entry: a
// file that loaded may hold its arrays out of order, and a lookup by binary
// search then misses lemmas that are there.
bool holds_lemma(UserDict &dict, const Lemma &lemma) {
  ime_pinyin::UserDictEntry entry = {};
  for (uint32_t position = 0; dict.entry_at(position, &entry); ++position) {
    char16 text[kMaxLemmaLen + 1];
    uint16_t splids[kMaxLemmaLen];
    if (!entry.removed && dict.lemma_string(entry.id, text, kMaxLemmaLen + 1) == lemma.len &&
        dict.lemma_spelling_ids(entry.id, splids, kMaxLemmaLen, false) == lemma.len &&
        std::equal(text, text + lemma.len, lemma.text) &&
        std::equal(splids, splids + lemma.len, lemma.splids))
      return true;
  }
  return false;
}

void expect_valid_file(const QByteArray &path) {
  if (!check_user_file_frame(QFile::decodeName(path), nullptr))
    fail_check("the written user dictionary does not validate", path);
}

}  // namespace

Outcome run_user_dict_input(const uint8_t *data, size_t size) {
  // Each input starts from the state of a fresh process: the system
  // dictionary's spellings and no write-back yet by any UserDict.
  DictTrie system_dict;
  if (!system_dict.open_dict(MORVANE_FUZZ_TINY_SYSTEM_DICT, ime_pinyin::kSysDictIdStart,
                             ime_pinyin::kSysDictIdEnd))
    fail_check("the small system dictionary does not load");
  ime_pinyin::g_user_dict_last_write = {};

  const QByteArray path = write_scratch_file("user.dict", data, size);
  const LemmaIdType system_lemmas = system_dict.lemma_num();
  const Lemma added = system_lemma(system_dict, 1 + static_cast<LemmaIdType>(size % system_lemmas));
  LemmaIdType added_id = 0;
  try {
    UserDict dict;
    if (!dict.open_dict(path.constData(), ime_pinyin::kUserDictIdStart, ime_pinyin::kUserDictIdEnd))
      return Outcome::kRejected;
    // A damaged input was moved aside; from here on every file is one that
    // the engine wrote, and it must accept each of them.
    remove_scratch_file("user.dict.bak");
    dict.set_others_total(ime_pinyin::UnigramTable::kSystemFreqTotal);
    for (LemmaIdType id = 1; id <= system_lemmas; ++id) {
      const Lemma lemma = system_lemma(system_dict, id);
      look_up(dict, lemma.splids, lemma.len);
    }
    probe_user_lemmas(dict);
    change_held_lemmas(dict, size);
    added_id =
        dict.add_lemma(added.text, added.splids, added.len, static_cast<uint16_t>(1 + size % 100));
    // A flush writes back and loads the file again.
    dict.flush();
    if (0 != added_id && !holds_lemma(dict, added))
      fail_check("the added lemma is missing after a flush", path);
    look_up(dict, added.splids, added.len);
    dict.close_dict();
  } catch (const std::string &) {
    // A check refused a request; the file on disk must still be whole.
  }
  expect_valid_file(path);

  ime_pinyin::g_user_dict_last_write = {};
  UserDict reloaded;
  if (!reloaded.open_dict(path.constData(), ime_pinyin::kUserDictIdStart,
                          ime_pinyin::kUserDictIdEnd))
    fail_check("the written user dictionary does not load again", path);
  if (QFile::exists(QFile::decodeName(scratch_path("user.dict.bak"))))
    fail_check("the engine refused a user dictionary that it wrote", path);
  if (0 != added_id && !holds_lemma(reloaded, added))
    fail_check("the added lemma is missing after the write-back", path);
  reloaded.close_dict();
  return Outcome::kAccepted;
}

}  // namespace morvane_fuzz
