// SPDX-License-Identifier: MIT
// The counts stored in the section headers of a system dictionary file, read
// without validating anything, so that a damaged file can be described too.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

#include "dictdef.h"

struct DictSummary {
  // Section 1: spellings.
  uint32_t entry_size = 0;
  uint32_t spelling_count = 0;
  float score_amplifier = 0;
  uint8_t average_score = 0;
  // Section 2: lemma list.
  uint32_t single_count = 0;
  uint32_t start_pos[ime_pinyin::kMaxLemmaLen + 1] = {};
  uint32_t start_id[ime_pinyin::kMaxLemmaLen + 1] = {};
  // Section 3: trie.
  uint32_t first_level_nodes = 0;
  uint32_t deep_nodes = 0;
  uint32_t lemma_id_bytes = 0;
  uint32_t top_lemma_count = 0;
  // Section 4: unigram scores.
  uint32_t slot_count = 0;

  uint64_t file_size = 0;
  uint64_t trailing_bytes = 0;  // after the last section
  int complete_sections = 0;    // 0 to 4: sections that the file holds in full
};

// Reads the headers of as many sections as the bytes hold: the first bytes
// of a file of file_size bytes (a file may be larger than a QByteArray can
// hold), so that sizes are reported as the file is.
DictSummary summarise_dict(const QByteArray &bytes, uint64_t file_size);
