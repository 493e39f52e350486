// SPDX-License-Identifier: MIT
#include "dictbuilder.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "bytewriter.h"
#include "lemmatrie.h"
#include "lexiconparser.h"
#include "scorequantiser.h"
#include "spellingtable.h"
#include "unigramtable.h"

namespace morvane_dict {

namespace {

using ime_pinyin::kMaxLemmaLen;
using ime_pinyin::LemmaIdType;
using ime_pinyin::UnigramTable;

// Every lemma id and node index of a full dictionary fits the trie's 24-bit fields.
static_assert(ime_pinyin::kSysDictIdEnd * kMaxLemmaLen < (1u << 24),
              "node and lemma indexes must fit in 24 bits");

// One word on its way through the build. `text` and `splids` run in parallel, one code unit and
// one full spelling id per syllable, and later steps index both with the same `i`. Once sorted and
// cut to the limits, a lemma's place in its vector fixes its id: index `i` stands for
// `kSysDictIdStart + i`. The lemma list, the trie and the unigram section all rely on that, so the
// vector must not be reordered afterwards.
struct Lemma {
  std::u16string text;
  std::vector<uint16_t> splids;
  uint64_t frequency;
};

// Lemma id order: by length, then text in code units, then spelling ids.
bool id_order(const Lemma &a, const Lemma &b) {
  // Length has to come first: the lemma list section stores just one start position and one start
  // id per length, which works only if lemmas of equal length are adjacent.
  if (a.text.size() != b.text.size())
    return a.text.size() < b.text.size();
  if (a.text != b.text)
    return a.text < b.text;
  return a.splids < b.splids;
}

// A default `BuildLimits` holds the largest values the format allows, so taking the minimum field
// by field lets a caller tighten a limit but not exceed the format.
BuildLimits capped(const BuildLimits &limits) {
  const BuildLimits format;
  BuildLimits result;
  result.max_lemmas = std::min(limits.max_lemmas, format.max_lemmas);
  result.max_first_level_homophones =
      std::min(limits.max_first_level_homophones, format.max_first_level_homophones);
  result.max_deep_sons = std::min(limits.max_deep_sons, format.max_deep_sons);
  result.max_deep_homophones = std::min(limits.max_deep_homophones, format.max_deep_homophones);
  return result;
}

// Keeps the order of the parsed lemmas. The spelling table is made from the syllables of these
// same lemmas, so it has to be built before this runs.
std::vector<Lemma> with_spelling_ids(const std::vector<LexiconLemma> &parsed,
                                     const SpellingTable &spellings) {
  std::vector<Lemma> lemmas;
  lemmas.reserve(parsed.size());
  for (const LexiconLemma &entry : parsed) {
    Lemma lemma{entry.text, {}, entry.frequency};
    for (const std::string &syllable : entry.syllables)
      lemma.splids.push_back(spellings.full_id(syllable));
    lemmas.push_back(std::move(lemma));
  }
  return lemmas;
}

std::vector<Lemma> in_id_order(std::vector<Lemma> lemmas) {
  std::vector<uint32_t> order(lemmas.size());
  std::iota(order.begin(), order.end(), 0);
  // Indexes are sorted instead of lemmas, so each lemma is moved just once, afterwards. The
  // comparison reads `lemmas`, so nothing may be moved out before the sort is done.
  std::sort(order.begin(), order.end(),
            [&](uint32_t a, uint32_t b) { return id_order(lemmas[a], lemmas[b]); });
  std::vector<Lemma> sorted;
  sorted.reserve(lemmas.size());
  for (uint32_t index : order)
    sorted.push_back(std::move(lemmas[index]));
  return sorted;
}

// Keeps the lemmas (in lemma id order) that fit the limits, preferring the
// most frequent; adds the number dropped to *dropped.
std::vector<Lemma> fit_to_limits(std::vector<Lemma> lemmas, const BuildLimits &limits,
                                 uint32_t *dropped) {
  // `by_preference[rank]` is the index of the lemma with that rank, rank 0 being the most
  // frequent.
  std::vector<uint32_t> by_preference(lemmas.size());
  std::iota(by_preference.begin(), by_preference.end(), 0);
  // Stable: equal frequencies stay in id order.
  std::stable_sort(by_preference.begin(), by_preference.end(), [&](uint32_t a, uint32_t b) {
    return lemmas[a].frequency > lemmas[b].frequency;
  });
  // The total is cut first and the node limits apply to what remains. With 5 lemmas and a maximum
  // of 3, two are counted as dropped here, and the trie check may add more.
  const size_t fitting = std::min<size_t>(lemmas.size(), limits.max_lemmas);
  *dropped += static_cast<uint32_t>(lemmas.size() - fitting);
  std::vector<TrieLemma> trie_lemmas;
  // These are listed by rank, so the flags that come back in `fits_trie` are indexed by rank as
  // well.
  for (size_t rank = 0; rank < fitting; ++rank)
    trie_lemmas.push_back({lemmas[by_preference[rank]].splids, static_cast<uint32_t>(rank)});
  std::vector<bool> fits_trie;
  *dropped += drop_beyond_node_limits(trie_lemmas, limits, &fits_trie);

  std::vector<bool> keep(lemmas.size(), false);
  // Translates ranks back to lemma indexes. Lemmas ranked beyond `fitting` have no flag and keep
  // their initial false.
  for (size_t rank = 0; rank < fitting; ++rank)
    keep[by_preference[rank]] = fits_trie[rank];
  std::vector<Lemma> kept;
  // Walking by index instead of by rank keeps the survivors in id order.
  for (size_t i = 0; i < lemmas.size(); ++i) {
    if (keep[i])
      kept.push_back(std::move(lemmas[i]));
  }
  return kept;
}

void write_spelling_section(const SpellingTable &spellings, ByteWriter *out) {
  out->put_u32(spellings.entry_size);
  out->put_u32(static_cast<uint32_t>(spellings.spellings.size()));
  out->put_f32(spellings.score_amplifier);
  out->put_u8(spellings.average_score);
  for (size_t i = 0; i < spellings.spellings.size(); ++i) {
    std::string entry = spellings.spellings[i];
    // Pads the name with zeros so that every entry has the same size once its score byte follows.
    // With an `entry_size` of 8, a two-letter spelling takes 2 letters, 5 zeros and 1 score.
    entry.resize(spellings.entry_size - 1, '\0');
    out->put_bytes(entry.data(), static_cast<int>(entry.size()));
    out->put_u8(spellings.scores[i]);
  }
}

// The single-hanzi reading list: every hanzi with every syllable that some
// lemma gives it, by hanzi and then by full id.
std::set<std::pair<char16_t, uint16_t>> single_readings(const std::vector<Lemma> &lemmas) {
  // The set both sorts and removes duplicates: a hanzi read two ways takes two entries, while one
  // reading shared by ten lemmas takes one.
  std::set<std::pair<char16_t, uint16_t>> readings;
  for (const Lemma &lemma : lemmas) {
    for (size_t i = 0; i < lemma.text.size(); ++i)
      readings.emplace(lemma.text[i], lemma.splids[i]);
  }
  return readings;
}

void write_lemma_list_section(const std::vector<Lemma> &lemmas, const SpellingTable &spellings,
                              ByteWriter *out, BuildStats *stats) {
  uint32_t per_length[kMaxLemmaLen] = {};
  for (const Lemma &lemma : lemmas)
    ++per_length[lemma.text.size() - 1];
  const auto readings = single_readings(lemmas);

  out->put_u32(static_cast<uint32_t>(readings.size()));
  uint32_t position = 0;
  // Writes where the texts of each length start, counted in code units, plus one closing value, so
  // that a length ends where the next begins. Three lemmas of length 1 and two of length 2 give 0,
  // 3, 7. The extra pass has no count to add, and reading one would run past `per_length`.
  for (size_t length = 1; length <= kMaxLemmaLen + 1; ++length) {
    out->put_u32(position);
    if (length <= kMaxLemmaLen)
      position += per_length[length - 1] * static_cast<uint32_t>(length);
  }
  LemmaIdType id = ime_pinyin::kSysDictIdStart;
  // The same scheme for ids, counted in lemmas: the example above gives the start id plus 0, 3 and
  // 5.
  for (size_t length = 1; length <= kMaxLemmaLen + 1; ++length) {
    out->put_u32(id);
    if (length <= kMaxLemmaLen)
      id += per_length[length - 1];
  }
  for (const auto &reading : readings)
    out->put_u16(reading.first);
  // A second array parallel to the hanzi above; both loops walk the same set, so entry `i` of one
  // belongs to entry `i` of the other. The half id takes the low five bits and the full id the
  // bits above: full id 100 with half id 5 gives 3205. A half id must therefore stay below 32.
  for (const auto &reading : readings)
    out->put_u16(static_cast<uint16_t>(reading.second * 32 + spellings.half_id(reading.second)));
  // The texts have no separators and can be found only through the start tables, so they must be
  // written in the order that was counted there.
  for (const Lemma &lemma : lemmas) {
    for (char16_t unit : lemma.text)
      out->put_u16(unit);
  }

  std::copy(per_length, per_length + kMaxLemmaLen, stats->lemmas_per_length);
  stats->single_readings = static_cast<uint32_t>(readings.size());
}

void write_trie_section(const LemmaTrie &trie, ByteWriter *out) {
  out->put_u32(static_cast<uint32_t>(trie.first_level.size()));
  out->put_u32(static_cast<uint32_t>(trie.deep.size()));
  // This size is in bytes, unlike the two node counts before it.
  out->put_u32(static_cast<uint32_t>(trie.lemma_ids.size() * ime_pinyin::kLemmaIdSize));
  // No list of top lemmas follows; the loader only requires a count below the
  // buffer length, which is at least 3 bytes.
  out->put_u32(0);
  for (const ime_pinyin::LmaNodeLe0 &node : trie.first_level) {
    out->put_u32(node.son_1st_off);
    out->put_u32(node.homo_1st_off);
    out->put_u16(node.spl_idx);
    out->put_u16(node.son_num);
    out->put_u16(node.homo_num);
    // Fills the record up to 4 + 4 + 4 × 2 = 16 bytes.
    out->put_u16(0);
  }
  for (const ime_pinyin::LmaNodeGe1 &node : trie.deep) {
    // Deep nodes split each 24-bit offset into its low 16 bits here and its high 8 bits at the end
    // of the record. An offset of 70000 is stored as 4464 and 1, since 65536 + 4464 = 70000.
    out->put_u16(node.son_1st_off_l);
    out->put_u16(node.homo_1st_off_l);
    out->put_u16(node.spl_idx);
    out->put_u8(node.son_num);
    out->put_u8(node.homo_num);
    out->put_u8(node.son_1st_off_h);
    out->put_u8(node.homo_1st_off_h);
  }
  for (uint32_t id : trie.lemma_ids)
    out->put_u24(id);
}

// The cost of each lemma: its share of the total frequency, rescaled to the
// engine's frequency total, on the engine's logarithmic scale.
std::vector<double> lemma_scores(const std::vector<Lemma> &lemmas) {
  double total = 0;
  for (const Lemma &lemma : lemmas)
    total += static_cast<double>(lemma.frequency);
  const double scale = UnigramTable::kSystemFreqTotal / total;
  std::vector<double> scores;
  for (const Lemma &lemma : lemmas) {
    const double scaled = static_cast<double>(lemma.frequency) * scale;
    // The rescaling cancels out inside the logarithm, so what counts is the lemma's share: a
    // quarter of all occurrences gives log(0.25), about -1.386, times `kLogScale`.
    const double score =
        std::log(scaled / UnigramTable::kSystemFreqTotal) * UnigramTable::kLogScale;
    // A frequency of 0 makes the logarithm infinite; the clamp keeps the score finite and within
    // 16 bits.
    scores.push_back(std::min(65535.0, std::max(0.0, score)));
  }
  return scores;
}

// Slot 0 (no lemma) gets the costliest code; lemma id x the code of lemmas[x - 1].
void write_unigram_section(const ScoreQuantisation &quantisation, ByteWriter *out) {
  // One slot more than there are lemmas, for slot 0. The code table that follows is written
  // without a length of its own.
  const uint32_t slot_count = static_cast<uint32_t>(quantisation.code_of_score.size() + 1);
  out->put_u32(slot_count);
  for (uint16_t code : quantisation.codes)
    out->put_u16(code);
  out->put_u8(quantisation.worst_code);
  for (uint8_t code : quantisation.code_of_score)
    out->put_u8(code);
}

}  // namespace

bool build_dictionary(const QByteArray &lexicon_utf8, QByteArray *dict_out, QString *error,
                      BuildStats *stats) {
  return build_dictionary(lexicon_utf8, BuildLimits(), dict_out, error, stats);
}

bool build_dictionary(const QByteArray &lexicon_utf8, const BuildLimits &limits,
                      QByteArray *dict_out, QString *error, BuildStats *stats) {
  // Cleared before anything can fail, so a failed build leaves the output empty. `stats` is
  // written only on success.
  dict_out->clear();
  std::vector<LexiconLemma> parsed;
  if (!parse_lexicon(lexicon_utf8, &parsed, error))
    return false;
  if (parsed.empty()) {
    *error = QStringLiteral("the lexicon holds no lemma");
    return false;
  }

  // A syllable is weighted by the frequency of the lemmas it occurs in, and counts twice in a
  // lemma that repeats it.
  std::map<std::string, uint64_t> occurrences;
  for (const LexiconLemma &lemma : parsed) {
    for (const std::string &syllable : lemma.syllables)
      occurrences[syllable] += lemma.frequency;
  }
  const SpellingTable spellings = make_spelling_table(occurrences);

  BuildStats built{};
  // Sorting comes before fitting because lemmas of equal frequency are preferred in id order.
  const std::vector<Lemma> lemmas = fit_to_limits(in_id_order(with_spelling_ids(parsed, spellings)),
                                                  capped(limits), &built.dropped_lemmas);
  // This also guards `lemma_scores`, which divides by the total frequency of the lemmas left.
  if (lemmas.empty()) {
    *error = QStringLiteral("no lemma fits the limits of the dictionary");
    return false;
  }

  std::vector<TrieLemma> trie_lemmas;
  std::vector<LemmaIdType> ids;
  const std::vector<double> scores = lemma_scores(lemmas);
  std::vector<uint32_t> by_score(lemmas.size());
  std::iota(by_score.begin(), by_score.end(), 0);
  // Stable: equal scores stay in id order.
  std::stable_sort(by_score.begin(), by_score.end(),
                   [&](uint32_t a, uint32_t b) { return scores[a] < scores[b]; });
  // Inverts `by_score`: scores of 30, 10 and 20 give the order 1, 2, 0 and so the ranks 2, 0, 1. A
  // lower score gets a lower rank.
  std::vector<uint32_t> rank(lemmas.size());
  for (uint32_t position = 0; position < by_score.size(); ++position)
    rank[by_score[position]] = position;
  // Ids are handed out in vector order without gaps, matching the start ids that the lemma list
  // section derives from its counts.
  for (size_t i = 0; i < lemmas.size(); ++i) {
    trie_lemmas.push_back({lemmas[i].splids, rank[i]});
    ids.push_back(static_cast<LemmaIdType>(ime_pinyin::kSysDictIdStart + i));
  }
  const LemmaTrie trie =
      build_lemma_trie(trie_lemmas, ids, static_cast<uint32_t>(spellings.spellings.size()));
  const ScoreQuantisation quantisation = quantise_scores(scores);

  QByteArray bytes;
  ByteWriter out(&bytes);
  // The sections follow one another with no table of offsets, so their order is part of the
  // format.
  write_spelling_section(spellings, &out);
  write_lemma_list_section(lemmas, spellings, &out, &built);
  write_trie_section(trie, &out);
  write_unigram_section(quantisation, &out);

  built.spelling_count = static_cast<uint32_t>(spellings.spellings.size());
  built.lemma_count = static_cast<uint32_t>(lemmas.size());
  built.quantisation_rms = quantisation.rms_error;
  // A caller that does not want the figures may pass null.
  if (stats)
    *stats = built;
  *dict_out = bytes;
  return true;
}

}  // namespace morvane_dict
