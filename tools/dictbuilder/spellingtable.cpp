// SPDX-License-Identifier: MIT
#include "spellingtable.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dictdef.h"
#include "spellingtrie.h"

namespace morvane_dict {

namespace {

// Builds the spelling table from syllable counts and maps full spelling ids back to half ids.
// make_spelling_table converts each syllable with table_form, sorts the results to fix the ids,
// then derives costs, the common scale and the byte scores in turn. half_id relies on the
// lower-case h that table_form leaves in Ch, Sh and Zh.
uint16_t half_id_of_letter(char letter) {
  const char *letters = ime_pinyin::SpellingTrie::kHalfIdLetters;
  return static_cast<uint16_t>(std::strchr(letters, letter) - letters);
}

bool has_two_letter_initial(const std::string &spelling) {
  return spelling.size() >= 2 && spelling[1] == 'h' &&
         (spelling[0] == 'C' || spelling[0] == 'S' || spelling[0] == 'Z');
}

}  // namespace

std::string table_form(const std::string &syllable) {
  std::string spelling = syllable;
  // The shift is right only for a-z, which the lexicon parser has already enforced.
  for (char &c : spelling)
    c = static_cast<char>(c - 'a' + 'A');
  // The engine finds the initials Ch, Sh and Zh by their lower-case h.
  if (spelling.size() >= 2 && spelling[1] == 'H' &&
      (spelling[0] == 'C' || spelling[0] == 'S' || spelling[0] == 'Z'))
    spelling[1] = 'h';
  return spelling;
}

// Ids are offset by kFullSplIdStart; at() throws for one outside the table.
uint16_t SpellingTable::half_id(uint16_t full_id) const {
  const std::string &spelling = spellings.at(full_id - ime_pinyin::kFullSplIdStart);
  if (has_two_letter_initial(spelling))
    return half_id_of_letter(static_cast<char>(spelling[0] - 'A' + 'a'));
  return half_id_of_letter(spelling[0]);
}

SpellingTable make_spelling_table(const std::map<std::string, uint64_t> &occurrences) {
  SpellingTable table;
  std::vector<std::pair<std::string, std::string>> forms;  // table form, syllable
  double total = 0;
  for (const auto &entry : occurrences) {
    forms.emplace_back(table_form(entry.first), entry.first);
    total += static_cast<double>(entry.second);
  }
  // The map's order is not enough: cha sorts before cu, but ChA sorts after CU, because lower-case
  // h follows the capitals.
  std::sort(forms.begin(), forms.end());

  std::vector<double> costs;
  double max_cost = 0;
  for (const auto &form : forms) {
    const double cost = -std::log(static_cast<double>(occurrences.at(form.second)) / total);
    costs.push_back(cost);
    max_cost = std::max(max_cost, cost);
  }
  // A lone syllable has share 1 and cost 0, which would divide by zero, so the scale stays 1. With
  // counts 3 and 1 the costs are about 0.288 and 1.386, the scale about 183.9, and the scores 53
  // and 255.
  table.score_amplifier = max_cost > 0 ? static_cast<float>(255.0 / max_cost) : 1.0f;

  double weighted_scores = 0;
  for (size_t i = 0; i < forms.size(); ++i) {
    const std::string &spelling = forms[i].first;
    const double score = std::min(255.0, std::round(costs[i] * table.score_amplifier));
    table.spellings.push_back(spelling);
    table.scores.push_back(static_cast<uint8_t>(score));
    table.full_id_of_syllable.emplace(forms[i].second,
                                      static_cast<uint16_t>(ime_pinyin::kFullSplIdStart + i));
    table.entry_size = std::max(table.entry_size, static_cast<uint32_t>(spelling.size() + 2));
    weighted_scores += score * static_cast<double>(occurrences.at(forms[i].second));
  }
  // Weighted by occurrence: scores 53 and 255 with counts 3 and 1 give 414 / 4 = 103.5, stored as
  // 104.
  table.average_score = static_cast<uint8_t>(std::lround(weighted_scores / total));
  return table;
}

}  // namespace morvane_dict
