// SPDX-License-Identifier: MIT
// The decoder front: the one decoder of the process and the entry points
// through which the exported layer creates, drives and destroys it.
//
// Error contract: no entry point reports an error of its own. Without a
// decoder each returns a neutral value (false, 0 or null) and does nothing
// else; a decoder that is not ready answers the same way by itself. Engine
// check failures raised inside the decoder pass through unchanged.
// Not exported, and not safe for overlapping calls.
#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <string>

#include "atomdictbase.h"
#include "dictdef.h"
#include "dictpair.h"

namespace ime_pinyin {

class AtomDictBase;
class MatrixSearch;
class PairModel;
class UserDict;

// The process-wide decoder, null until decoder_open; owned by this front.
extern MatrixSearch *g_decoder;

// Grows with every entry point that changes what the decoder holds: open,
// close, the pair model, a reset, a search and the spelling options. While it
// stays the same, the decoder holds what the last of them left.
uint64_t decoder_state_serial();
// What each dictionary holds now ([kUserDict] left as it is without one),
// and whether they still hold it.
void decoder_dict_snapshots(DictSnapshot *snapshots);
bool decoder_dicts_unchanged_since(const DictSnapshot *snapshots);

// Replaces any decoder (destroyed without closing) with a new one and opens
// it over the two files (zero-terminated UTF-8 paths). True when it is ready;
// on false the new decoder stays in place, present but not ready.
bool decoder_open(const char *fn_sys_dict, const char *fn_usr_dict);
// Scores the open decoder's searches with the pair model whose file was
// checked (PairModel::check_file); false with *why set when there is no ready
// decoder or the file does not fit it.
bool decoder_use_pair_model(std::unique_ptr<PairModel> checked, QString *why);
// Closes the decoder (the user dictionary writes back) and destroys it.
void decoder_close();
void decoder_set_max_lengths(int32_t max_spelling_len, int32_t max_hanzi_len);
bool decoder_reset_search();
// The most letters the decoder takes from one search; it ignores the rest.
uint32_t decoder_letter_capacity();
// Decodes the letters; returns the candidate count, the whole-input candidate included.
uint32_t decoder_search(const char *py, uint32_t py_len);
// Copies the rows of the last search that a later one may take back
// (MatrixSearch::save_kept_rows); decoder_restore_rows makes them the kept
// rows again and resets the search.
void decoder_save_rows();
void decoder_restore_rows();
// After a decoder_search that raised an engine failure while it decoded a
// letter: the index of that letter, which any search of the same first
// letters fails at again; UINT32_MAX when the failure came from elsewhere.
uint32_t decoder_failing_letter();
// The decoder's zero-terminated letter buffer; the decoded length is stored
// through decoded_len only when the buffer is returned.
const char *decoder_decoded_letters(uint32_t *decoded_len);
uint32_t decoder_fixed_length();
// What the last decoder_open found wrong with the user dictionary file; empty
// when nothing (or without a decoder).
std::string decoder_user_dict_report();
// Why the last decoder_open could not open the system dictionary file, when
// it says; empty otherwise.
std::string decoder_system_dict_report();
// Writes candidate cand_id, zero-terminated, into cand_str of max_len units,
// and its length to *length when given.
char16 *decoder_get_candidate(uint32_t cand_id, char16 *cand_str, uint32_t max_len,
                              uint16_t *length = nullptr);
// Units a lemma candidate takes in decoder_get_lemma_candidates' buffer.
constexpr uint32_t kLemmaCandidateLen = kMaxLemmaLen + 1;
// Writes lemma candidates cand_id to cand_id + count - 1 as
// MatrixSearch::get_lemma_candidates does (kLemmaCandidateLen units each);
// returns how many it wrote.
uint32_t decoder_get_lemma_candidates(uint32_t cand_id, uint32_t count, char16 *texts,
                                      uint16_t *lengths);
// Sets the spelling options (SpellingOption bits) of a ready decoder; false
// and nothing changed when there is none.
bool decoder_set_spelling_options(uint32_t options);
// The spelling options of the decoder; 0 without one.
uint32_t decoder_spelling_options();
// The lemmas of a candidate and the path spellings they cover, and the
// spellings of the best path (MatrixSearch::candidate_lemmas, path_spellings).
uint32_t decoder_candidate_lemmas(uint32_t cand_id, LemmaIdType *ids, uint16_t *spelling_ends,
                                  uint32_t max);
uint32_t decoder_path_spellings(uint16_t *splids, uint16_t *starts, uint32_t max);
// The full spelling ids of a lemma of n hanzi read as splids (which may hold
// half ids); writes them over splids and returns n, or 0. A system lemma that
// the given spellings do not spell (a candidate of a fuzzy or corrected
// reading) gets the reading the dictionary holds for it.
uint16_t decoder_lemma_spellings(LemmaIdType id, uint16_t *splids, uint16_t n);
AtomDictBase *decoder_system_dict();
// Null without a decoder or when its user dictionary did not load.
UserDict *decoder_user_dict();

}  // namespace ime_pinyin
