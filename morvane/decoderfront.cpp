// SPDX-License-Identifier: MIT
#include "decoderfront.h"

#include <utility>

#include "dictpair.h"
#include "matrixsearch.h"
#include "pairmodel.h"
#include "userdict.h"

namespace ime_pinyin {

MatrixSearch *g_decoder = nullptr;

namespace {

// Callers compare it for equality. The entry points raise it before they do their work, so a call
// that throws halfway also counts as a change.
uint64_t g_state_serial = 0;

}  // namespace

uint64_t decoder_state_serial() {
  return g_state_serial;
}

// The array needs kDictNum entries; those without a dictionary are not written.
void decoder_dict_snapshots(DictSnapshot *snapshots) {
  for (size_t d = 0; d < kDictNum; ++d) {
    const AtomDictBase *dict = g_decoder != nullptr ? g_decoder->dictionary(d) : nullptr;
    if (dict != nullptr)
      snapshots[d] = dict->snapshot();
  }
}

bool decoder_dicts_unchanged_since(const DictSnapshot *snapshots) {
  for (size_t d = 0; d < kDictNum; ++d) {
    const AtomDictBase *dict = g_decoder != nullptr ? g_decoder->dictionary(d) : nullptr;
    // A dictionary that is absent now counts as unchanged, so without a decoder the answer is
    // true. Opening and closing show in the state serial instead, and a caller that reuses a
    // search needs both checks.
    if (dict != nullptr && !dict->unchanged_since(snapshots[d]))
      return false;
  }
  return true;
}

bool decoder_open(const char *fn_sys_dict, const char *fn_usr_dict) {
  ++g_state_serial;
  // The old decoder is not closed: whatever it held is dropped unflushed.
  delete g_decoder;
  // Assigned before init(), so the decoder is in place even when init() returns false or throws;
  // Initialize() calls decoder_close() after a throw.
  g_decoder = new MatrixSearch();
  return g_decoder->init(fn_sys_dict, fn_usr_dict);
}

// Takes ownership of the model in either case: on the early return it is destroyed with the
// parameter.
bool decoder_use_pair_model(std::unique_ptr<PairModel> checked, QString *why) {
  if (g_decoder == nullptr) {
    *why = QStringLiteral("the engine is not open");
    return false;
  }
  ++g_state_serial;
  return g_decoder->use_pair_model(std::move(checked), why);
}

void decoder_close() {
  ++g_state_serial;
  if (g_decoder != nullptr) {
    // Must precede the delete, which by itself drops unsaved user words, as decoder_open() does.
    g_decoder->close();
    delete g_decoder;
  }
  g_decoder = nullptr;
}

void decoder_set_max_lengths(int32_t max_spelling_len, int32_t max_hanzi_len) {
  if (g_decoder != nullptr)
    g_decoder->set_max_lengths(static_cast<uint32_t>(max_spelling_len),
                               static_cast<uint32_t>(max_hanzi_len));
}

uint32_t decoder_letter_capacity() {
  return MatrixSearch::kMaxLetters;
}

bool decoder_reset_search() {
  ++g_state_serial;
  return g_decoder != nullptr && g_decoder->reset_search();
}

uint32_t decoder_search(const char *py, uint32_t py_len) {
  ++g_state_serial;
  if (g_decoder == nullptr)
    return 0;
  g_decoder->search(py, py_len);
  // The count is asked for separately and is the only result passed on; what search() returns is
  // not used.
  return g_decoder->candidate_count();
}

// Does not raise the serial: it only copies rows, and the last search stays valid for its
// candidates to be read.
void decoder_save_rows() {
  if (g_decoder != nullptr)
    g_decoder->save_kept_rows();
}

void decoder_restore_rows() {
  // Restoring resets the search, so a result held from before must no longer be taken as current.
  ++g_state_serial;
  if (g_decoder != nullptr)
    g_decoder->restore_kept_rows();
}

uint32_t decoder_failing_letter() {
  return g_decoder != nullptr ? g_decoder->failing_letter() : MatrixSearch::kNoFailingLetter;
}

const char *decoder_decoded_letters(uint32_t *decoded_len) {
  return g_decoder != nullptr ? g_decoder->decoded_letters(decoded_len) : nullptr;
}

std::string decoder_user_dict_report() {
  return g_decoder != nullptr ? g_decoder->user_dict_report() : std::string();
}

std::string decoder_system_dict_report() {
  return g_decoder != nullptr ? g_decoder->system_dict_report() : std::string();
}

uint32_t decoder_fixed_length() {
  return g_decoder != nullptr ? g_decoder->fixed_length() : 0;
}

char16 *decoder_get_candidate(uint32_t cand_id, char16 *cand_str, uint32_t max_len,
                              uint16_t *length) {
  return g_decoder != nullptr ? g_decoder->get_candidate(cand_id, cand_str, max_len, length)
                              : nullptr;
}

// Callers size their buffer with the first constant while the decoder steps through it with the
// second: text i starts at i times that length, so a difference would misplace each text after the
// first.
static_assert(kLemmaCandidateLen == MatrixSearch::kLemmaTextLen, "one layout of the lemma texts");

uint32_t decoder_get_lemma_candidates(uint32_t cand_id, uint32_t count, char16 *texts,
                                      uint16_t *lengths) {
  return g_decoder != nullptr ? g_decoder->get_lemma_candidates(cand_id, count, texts, lengths) : 0;
}

bool decoder_set_spelling_options(uint32_t options) {
  ++g_state_serial;
  return g_decoder != nullptr && g_decoder->set_spelling_options(options);
}

uint32_t decoder_spelling_options() {
  return g_decoder != nullptr ? g_decoder->spelling_options() : 0;
}

// The ends are running totals over the path: lemmas of two and one spellings give 2 and 3.
uint32_t decoder_candidate_lemmas(uint32_t cand_id, LemmaIdType *ids, uint16_t *spelling_ends,
                                  uint32_t max) {
  return g_decoder != nullptr ? g_decoder->candidate_lemmas(cand_id, ids, spelling_ends, max) : 0;
}

// Starts needs room for max + 1 entries, since the end of the last spelling is stored too.
uint32_t decoder_path_spellings(uint16_t *splids, uint16_t *starts, uint32_t max) {
  return g_decoder != nullptr ? g_decoder->path_spellings(splids, starts, max) : 0;
}

uint16_t decoder_lemma_spellings(LemmaIdType id, uint16_t *splids, uint16_t n) {
  // The id alone decides which dictionary is asked; both ends of the user range belong to it.
  if (id >= kUserDictIdStart && id <= kUserDictIdEnd) {
    UserDict *user = decoder_user_dict();
    return user != nullptr && user->lemma_spelling_ids(id, splids, n, false) == n ? n : 0;
  }
  AtomDictBase *system = decoder_system_dict();
  if (system == nullptr)
    return 0;
  // The strict lookup comes first so that a lemma with several readings keeps the one that was
  // typed. Only when that fails does the second call accept the dictionary's own reading. A count
  // other than n is treated as failure.
  if (system->lemma_spelling_ids(id, splids, n, true) == n)
    return n;
  return system->lemma_spelling_ids(id, splids, n, false) == n ? n : 0;
}

AtomDictBase *decoder_system_dict() {
  return g_decoder != nullptr ? g_decoder->dictionary(kSystemDict) : nullptr;
}

// A dynamic_cast of a null pointer gives null, so a user dictionary that did not load needs no
// check of its own.
UserDict *decoder_user_dict() {
  // The decoder's user dictionary is always a UserDict; the interface does
  // not offer the entries and the state that learning reads.
  return g_decoder != nullptr ? dynamic_cast<UserDict *>(g_decoder->dictionary(kUserDict))
                              : nullptr;
}

}  // namespace ime_pinyin
