// SPDX-License-Identifier: MIT
// Compiles a text lexicon into the bytes of a system dictionary file.
//
// The lexicon is UTF-8 text, one lemma a line: "TEXT FREQ SYL1 SYL2 ...",
// fields separated by blanks, lines starting with '#' ignored. TEXT is 1 to 8
// hanzi, FREQ a positive integer, one lower-case syllable (a-z, u-umlaut
// written v) per hanzi. A text with several readings has one line per reading;
// repeated lines of the same text and reading are merged, their frequencies
// summed.
//
// Error contract: build_dictionary returns false and sets *error to
// "line N: reason" for a line it cannot represent, or to a general reason;
// it never produces a partial file. The output depends only on the input.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

#include "dictdef.h"

namespace morvane_dict {

struct BuildStats {
  uint32_t spelling_count;                               // entries of the spelling table
  uint32_t lemma_count;                                  // lemmas, ids 1 to lemma_count
  uint32_t lemmas_per_length[ime_pinyin::kMaxLemmaLen];  // index L - 1
  uint32_t single_readings;                              // entries of the single-hanzi reading list
  uint32_t dropped_lemmas;                               // dropped to respect the format's limits
  double quantisation_rms;  // RMS error of the 256 score codes, in score units
};

// The capacities that the file format imposes. A build keeps the most frequent
// lemmas that fit and drops the others; tests lower the limits to exercise
// that without huge lexicons. Values above the format's own limits are capped.
struct BuildLimits {
  uint32_t max_lemmas = ime_pinyin::kSysDictIdEnd - ime_pinyin::kSysDictIdStart + 1;
  uint32_t max_first_level_homophones = UINT16_MAX;  // lemmas of one syllable
  uint32_t max_deep_sons = UINT8_MAX;                // sons of a node of level 2 or deeper
  uint32_t max_deep_homophones = UINT8_MAX;          // lemmas ending at such a node
};

// Compiles lexicon_utf8 into *dict_out. On failure returns false, sets *error
// and leaves *dict_out empty.
bool build_dictionary(const QByteArray &lexicon_utf8, QByteArray *dict_out, QString *error,
                      BuildStats *stats = nullptr);
bool build_dictionary(const QByteArray &lexicon_utf8, const BuildLimits &limits,
                      QByteArray *dict_out, QString *error, BuildStats *stats = nullptr);

}  // namespace morvane_dict
