// SPDX-License-Identifier: MIT
// Types, constants and the consistency check shared by every part of the engine.
//
// Error contract of the engine: ordinary failures (a file that cannot be read,
// a lookup that finds nothing) are results (false, 0, -1 or null). A broken
// invariant is reported by MV_CHECK, which throws a std::string by value; the
// exported layer is the only place that catches it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ime_pinyin {

// The engine reads and writes its files in the host's byte order through
// fixed-layout records; those files are little-endian.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the engine needs a little-endian host");

// A UTF-16 code unit.
using char16 = uint16_t;

// Lemma ids use 24 bits. System lemmas take 1 to 500000, user lemmas
// 500001 to 600000; 0 is the lattice root.
using LemmaIdType = uint32_t;
constexpr LemmaIdType kSysDictIdStart = 1;
constexpr LemmaIdType kSysDictIdEnd = 500000;
constexpr LemmaIdType kUserDictIdStart = 500001;
constexpr LemmaIdType kUserDictIdEnd = 600000;

// The 16-bit score of a lemma item: a cost, lower is more likely.
using LmaScoreType = uint16_t;

// Names a dictionary's record of a partial match; 0 means none.
using MileStoneHandle = uint16_t;

// Most hanzi in a lemma, and most spelling ids in one dictionary lookup.
constexpr size_t kMaxLemmaLen = 8;
// Most hanzi of a prediction history.
constexpr size_t kMaxPredictSize = kMaxLemmaLen - 1;
// Spelling ids: 0 is none, 1 to 29 are half ids, full ids start at 30.
constexpr uint16_t kHalfSpellingIdNum = 29;
constexpr uint16_t kFullSplIdStart = kHalfSpellingIdNum + 1;
// Spelling ids in one extension record: one per lattice row.
constexpr size_t kMaxRowNum = 40;

// A lemma item as the dictionaries hand it to the decoder.
struct LpiItem {
  uint32_t id : 24;      // lemma id
  uint32_t lma_len : 4;  // hanzi in the lemma, 1 to 8
  uint32_t spare : 4;    // never written by the dictionaries
  LmaScoreType score;    // lower is more likely
  char16 hanzi;          // the hanzi of a one-hanzi lemma, filled by the decoder
};
static_assert(sizeof(LpiItem) == 8, "the decoder's item buffer sizes rely on 8-byte items");

// The parameters of one dictionary extension step, filled by the decoder.
struct DictExtArgs {
  uint16_t splids[kMaxRowNum];  // ids of the steps so far; [splids_extended] is this step's
  uint16_t splids_extended;     // spellings matched before this step (0 for the first)
  uint16_t ext_len;             // letters in this step's span
  bool splid_end_split;         // the span ends with a separator
  uint16_t id_start;            // first spelling id accepted by this step
  uint16_t id_num;              // number of consecutive ids accepted
};

// One prediction: hanzi that follow a history.
struct PredictItem {
  float score;                        // unigram score of the whole lemma, lower is better
  char16 following[kMaxPredictSize];  // zero-filled; no terminator when all 7 are used
  uint16_t history_len;               // hanzi of the history that matched
};
static_assert(sizeof(PredictItem) == 20, "prediction items are packed to 20 bytes");

[[noreturn]] inline void raise_check_failure(const char *expression, const char *file, int line) {
  throw std::string("Assertion failed: ") + expression + ", file " + file + ", line " +
      std::to_string(line);
}

}  // namespace ime_pinyin

// Checks an invariant of the engine; a failure throws the engine's string exception
// naming the expression as written, the source file and the line.
#define MV_CHECK(expression)                                              \
  do {                                                                    \
    if (!(expression))                                                    \
      ::ime_pinyin::raise_check_failure(#expression, __FILE__, __LINE__); \
  } while (false)
