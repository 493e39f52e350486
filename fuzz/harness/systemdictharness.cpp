// SPDX-License-Identifier: MIT
// A system dictionary file of any content must either be refused by
// open_dict or load into a trie on which every lookup stays inside its
// arrays. The checks here drive the lookups with the spellings of the
// loaded lemmas themselves, so that they reach deep into a file that loaded.
#include <QByteArray>

#include <algorithm>
#include <string>

#include "dicttrie.h"
#include "harnesses.h"
#include "matrixsearch.h"
#include "scratchfiles.h"
#include "spellingtrie.h"

namespace morvane_fuzz {
namespace {

using ime_pinyin::char16;
using ime_pinyin::DictExtArgs;
using ime_pinyin::DictTrie;
using ime_pinyin::kMaxLemmaLen;
using ime_pinyin::LemmaIdType;
using ime_pinyin::LpiItem;
using ime_pinyin::MatrixSearch;
using ime_pinyin::MileStoneHandle;
using ime_pinyin::PredictItem;
using ime_pinyin::SpellingTrie;

constexpr size_t kItemMax = 64;
// Lemmas probed per input: the first ones and a spread over the whole list.
constexpr LemmaIdType kProbedLemmas = 12;
constexpr int kSearchedLemmas = 4;

// The lemmas to probe: ids 1 to 6 and six more spread evenly from the first
// to the last, the longest lemmas, which come last.
LemmaIdType probed_id(const DictTrie &dict, LemmaIdType k) {
  const LemmaIdType last = dict.lemma_num() > 0 ? dict.lemma_num() - 1 : 0;
  if (k < kProbedLemmas / 2)
    return k + 1;
  return 1 + (last * (k - kProbedLemmas / 2)) / (kProbedLemmas / 2 - 1);
}

// Extends from the root through the spellings one step at a time, as the
// decoder does; with halves, every step is the half id of its spelling.
void extend_chain(DictTrie &dict, const uint16_t *splids, uint16_t len, bool halves) {
  const SpellingTrie &spl_trie = SpellingTrie::instance();
  LpiItem items[kItemMax];
  DictExtArgs dep = {};
  dict.reset_milestones(0, 0);
  MileStoneHandle handle = 0;
  for (uint16_t step = 0; step < len; ++step) {
    uint16_t id = splids[step];
    const uint16_t half = halves ? spl_trie.full_to_half(id) : 0;
    dep.splids[step] = half ? half : id;
    dep.splids_extended = step;
    dep.ext_len = 1;
    dep.splid_end_split = false;
    dep.id_start = id;
    dep.id_num = 1;
    if (half) {
      dep.id_num = spl_trie.half_to_full(half, &id);
      dep.id_start = id;
    }
    size_t item_num = 0;
    handle = dict.extend_by_step(handle, &dep, items, kItemMax, &item_num);
    if (item_num > kItemMax)
      fail_check("extend_by_step reported more items than it may write");
    if (0 == handle)
      break;
  }
}

void probe_lemma(DictTrie &dict, LemmaIdType id) {
  uint16_t splids[kMaxLemmaLen];
  const uint16_t len = dict.lemma_spelling_ids(id, splids, kMaxLemmaLen, false);
  if (len > kMaxLemmaLen)
    fail_check("lemma_spelling_ids reported more ids than it may write");

  char16 text[kMaxLemmaLen + 1];
  const uint16_t text_len = dict.lemma_string(id, text, kMaxLemmaLen + 1);
  if (text_len > kMaxLemmaLen)
    fail_check("lemma_string reported more hanzi than fit");
  PredictItem predictions[kItemMax];
  for (uint16_t history = 1; history <= text_len && history < kMaxLemmaLen; ++history)
    dict.predict(text + text_len - history, history, predictions, kItemMax, 0);

  if (0 == len)
    return;
  LpiItem items[kItemMax];
  if (dict.lookup_lemmas(splids, len, items, kItemMax) > kItemMax)
    fail_check("lookup_lemmas reported more items than it may write");
  const SpellingTrie &spl_trie = SpellingTrie::instance();
  uint16_t halves[kMaxLemmaLen];
  for (uint16_t i = 0; i < len; ++i) {
    const uint16_t half = spl_trie.full_to_half(splids[i]);
    halves[i] = half ? half : splids[i];
  }
  dict.lookup_lemmas(halves, len, items, kItemMax);
  dict.path_has_lemma(splids, len, id);
  extend_chain(dict, splids, len, false);
  extend_chain(dict, splids, len, true);
}

// The letters of a lemma's spellings, lower case, with a separator between
// syllables when asked.
QByteArray letters_of(DictTrie &dict, LemmaIdType id, bool separated) {
  uint16_t splids[kMaxLemmaLen];
  const uint16_t len = dict.lemma_spelling_ids(id, splids, kMaxLemmaLen, false);
  QByteArray letters;
  for (uint16_t i = 0; i < len; ++i) {
    if (separated && i > 0)
      letters += '\'';
    letters += QByteArray(SpellingTrie::instance().spelling_str(splids[i])).toLower();
  }
  return letters;
}

void search_letters(MatrixSearch &decoder, const QByteArray &letters) {
  try {
    decoder.reset_search();
    decoder.search(letters.constData(), static_cast<uint32_t>(letters.size()));
    const uint32_t count = std::min<uint32_t>(decoder.candidate_count(), 8);
    char16 candidate[41];
    for (uint32_t i = 0; i < count; ++i)
      decoder.get_candidate(i, candidate, 40);
    uint32_t decoded_len = 0;
    decoder.decoded_letters(&decoded_len);
  } catch (const std::string &) {
    // The exported layer answers a failed check during a search with a
    // shorter input; for this file that is an accepted outcome.
  }
}

void search_dictionary(DictTrie &dict, const QByteArray &dict_path) {
  QByteArray searches[kSearchedLemmas * 2 + 1] = {"zhongguoren'nihao"};
  int search_num = 1;
  for (int k = 0; k < kSearchedLemmas; ++k) {
    const LemmaIdType id = probed_id(dict, static_cast<LemmaIdType>(k * 3));
    searches[search_num++] = letters_of(dict, id, false);
    searches[search_num++] = letters_of(dict, id, true);
  }

  remove_scratch_file("user.dict");
  MatrixSearch decoder;
  if (!decoder.init(dict_path.constData(), scratch_path("user.dict").constData()))
    fail_check("the decoder refuses a system dictionary that DictTrie loaded");
  for (const QByteArray &letters : searches)
    search_letters(decoder, letters);
  decoder.close();
}

}  // namespace

Outcome run_system_dict_input(const uint8_t *data, size_t size) {
  const QByteArray path = write_scratch_file("system.dict", data, size);
  DictTrie dict;
  try {
    if (!dict.open_dict(path.constData(), ime_pinyin::kSysDictIdStart, ime_pinyin::kSysDictIdEnd))
      return Outcome::kRejected;
  } catch (const std::string &) {
    // A first level larger than the spelling table is refused by a check.
    return Outcome::kRejected;
  }
  try {
    for (LemmaIdType k = 0; k < kProbedLemmas; ++k)
      probe_lemma(dict, probed_id(dict, k));
  } catch (const std::string &) {
    // Lookups may refuse a request by a check; the file was still taken.
  }
  search_dictionary(dict, path);
  return Outcome::kAccepted;
}

}  // namespace morvane_fuzz
