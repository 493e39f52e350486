// SPDX-License-Identifier: MIT
#include "pairmodelbuilder.h"

#include <QHash>
#include <QList>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "bytehash.h"
#include "bytewriter.h"
#include "dicttrie.h"
#include "pairmodel.h"
#include "scorequantiser.h"
#include "unigramtable.h"

namespace morvane_dict {

namespace {

using ime_pinyin::LemmaIdType;
using ime_pinyin::PairModel;
using ime_pinyin::UnigramTable;

// Turns word and hanzi pair counts into the bytes of a pair model tied to one dictionary. Count
// lines become contexts, contexts become smoothed cost adjustments relative to each successor's
// own probability, and these are laid out in hash tables and quantised to one-byte codes. Words
// and hanzi are numbered through sorted maps, so the order of the count lines does not change the
// numbers. Table slots, their costs and their codes share one order, which has to hold from
// hashing to the last write. The header is built last because it carries the checksum of the
// finished body.
constexpr double kMaxCost = 65535;
// The context of the words that begin a run of hanzi: the decoder's root, id 0.
constexpr char kRunStart[] = "<s>";

// Probability 1 costs 0. The argument may also be a ratio above 1, as for a pair likelier than its
// successor alone; its cost then has the opposite sign, which is why adjustments are biased before
// they are stored.
double to_cost(double probability) {
  return UnigramTable::kLogScale * std::log(probability);
}

// Counts are doubles because discounts are subtracted from them and they are divided by one
// another.
struct Context {
  double occurrences = 0;
  double pruned = 0;
  std::vector<std::pair<QString, double>> pairs;  // successor word, count
};

// Fills *contexts line by line and stops at the first bad line, so on failure the map holds the
// lines before it. The line "A<TAB>10<TAB>2<TAB>B:3 C" gives occurrences 10, pruned 2 and the
// pairs (B, 3) and (C, 1).
bool parse_counts(const QByteArray &counts_utf8, std::map<QString, Context> *contexts,
                  QString *error) {
  const QList<QByteArray> lines = counts_utf8.split('\n');
  for (int i = 0; i < lines.size(); ++i) {
    const QByteArray &line = lines[i];
    if (line.isEmpty() || line.startsWith('#'))
      continue;
    const QList<QByteArray> fields = line.split('\t');
    bool ok = fields.size() == 4 && !fields[0].isEmpty();
    Context context;
    if (ok) {
      bool ok_pruned = false;
      context.occurrences = fields[1].toDouble(&ok);
      context.pruned = fields[2].toDouble(&ok_pruned);
      ok = ok && ok_pruned;
    }
    // Splitting an empty fourth field yields one empty successor, which ends the loop with ok
    // still true: a context without pairs is valid. A count that is no number clears ok and so
    // rejects the line.
    for (const QByteArray &successor :
         fields.size() == 4 ? fields[3].split(' ') : QList<QByteArray>()) {
      const int colon = successor.indexOf(':');
      double count = 1;
      if (colon >= 0)
        count = successor.mid(colon + 1).toDouble(&ok);
      if (!ok || successor.isEmpty())
        break;
      context.pairs.emplace_back(QString::fromUtf8(colon < 0 ? successor : successor.left(colon)),
                                 count);
    }
    // A repeated context is an error rather than a merge, since its occurrences and pruned mass
    // are totals for the whole context.
    if (!ok || contexts->count(QString::fromUtf8(fields[0]))) {
      *error = QStringLiteral(
                   "line %1: expected a new context, two counts and its successors, "
                   "separated by tabs")
                   .arg(i + 1);
      return false;
    }
    (*contexts)[QString::fromUtf8(fields[0])] = std::move(context);
  }
  return true;
}

// The lemma texts of the dictionary and the probability of each text: the
// sum of what the scores of its readings stand for.
class TextIndex {
 public:
  // Walks the lemma ids of all lengths in ascending order and inverts the score formula for each.
  // Readings of one text add up: probabilities 0.001 and 0.0005 give the text 0.0015.
  explicit TextIndex(const ime_pinyin::DictList &list) {
    const UnigramTable &scores = UnigramTable::instance();
    const LemmaIdType end = list.len_start_id()[ime_pinyin::kMaxLemmaLen];
    for (LemmaIdType id = list.len_start_id()[0]; id < end; ++id) {
      ime_pinyin::char16 text[ime_pinyin::kMaxLemmaLen + 1];
      const uint16_t len = list.lemma_string_of(id, text, ime_pinyin::kMaxLemmaLen + 1);
      texts_.emplace_back(id, QString::fromUtf16(text, len));
      probability_[texts_.back().second] +=
          std::exp((scores.score(id) - scores.compensation()) / UnigramTable::kLogScale);
    }
  }
  bool has(const QString &text) const { return probability_.contains(text); }
  // Gives 0 for a text that is no lemma. Callers divide by the result, so they check has() first.
  double probability(const QString &text) const { return probability_.value(text); }
  const std::vector<std::pair<LemmaIdType, QString>> &lemmas() const { return texts_; }

 private:
  std::vector<std::pair<LemmaIdType, QString>> texts_;
  QHash<QString, double> probability_;
};

// In a free slot of a hash table, right holds the none mark and adjustment is 0.
struct Pair {
  uint32_t right;
  double adjustment;
};

// Lays each context's pairs out as a table of a power of two slots, at
// most two thirds full, so that a lookup takes a probe or two; free slots
// hold the mark none. Appends the slots' costs, biased, to *costs.
std::vector<std::vector<Pair>> hash_tables(const std::vector<std::vector<Pair>> &pairs,
                                           uint32_t none, std::vector<double> *costs) {
  std::vector<std::vector<Pair>> tables(pairs.size());
  for (size_t left = 0; left < pairs.size(); ++left) {
    if (pairs[left].empty())
      continue;
    uint32_t table_size = 2;
    // The bound exceeds the number of pairs, so at least one slot stays free and probing for an
    // absent word ends. One pair needs 2 slots, 3 pairs need 5 and get 8, 5 pairs need 8 and get
    // 8.
    while (table_size < pairs[left].size() + pairs[left].size() / 2 + 1)
      table_size *= 2;
    std::vector<Pair> &table = tables[left];
    table.assign(table_size, Pair{none, 0});
    for (const Pair &pair : pairs[left]) {
      uint32_t slot = PairModel::slot_of(pair.right, table_size - 1);
      // Linear probing; the mask wraps the last slot to the first, 7 to 0 in a table of 8, and
      // works only for a power of two.
      while (table[slot].right != none)
        slot = (slot + 1) & (table_size - 1);
      table[slot] = pair;
    }
    // Free slots add a cost too, so that cost k belongs to slot k of all tables laid end to end.
    // The bias lifts negative adjustments into the range of a 16-bit code value.
    for (const Pair &pair : table)
      costs->push_back(std::clamp(pair.adjustment + PairModel::kAdjustmentBias, 0.0, kMaxCost));
  }
  return tables;
}

// The hanzi part: the hanzi numbered in code point order, the cost of each
// listed hanzi pair and each context hanzi's back-off.
struct HanziPart {
  std::map<QChar, uint32_t> numbers;
  std::vector<std::vector<Pair>> pairs;
  std::vector<double> backoff;
};

// Works in two passes: the first checks the pairs and sums how often each hanzi follows any other,
// the second needs those totals for the own probabilities. Unlike the word pairs, no hanzi pair is
// dropped for a low count or a small gain.
bool build_hanzi_part(const QByteArray &counts_utf8, const PairModelOptions &options,
                      HanziPart *part, QString *error) {
  std::map<QString, Context> contexts;
  if (!parse_counts(counts_utf8, &contexts, error))
    return false;
  std::map<QChar, double> followed;  // how often each hanzi follows another
  double total = 0;
  for (const auto &[left, context] : contexts) {
    for (const auto &[right, count] : context.pairs) {
      if (left.size() != 1 || right.size() != 1) {
        *error = QStringLiteral("hanzi counts: %1 %2 is no pair of two hanzi").arg(left, right);
        return false;
      }
      followed[right[0]] += count;
      total += count;
    }
    // The 0 only reserves the key; the numbers are given once all hanzi are in the map, including
    // those seen only as successors.
    part->numbers[left[0]] = 0;
  }
  for (const auto &[hanzi, count] : followed)
    part->numbers[hanzi] = 0;
  uint32_t next = 0;
  for (auto &[hanzi, number] : part->numbers)
    number = next++;
  // Numbers are written as 16 bits, and the hanzi count itself serves as the mark for no hanzi, so
  // it has to fit as well.
  if (next >= UINT16_MAX) {
    *error = QStringLiteral("hanzi counts: more hanzi than the format holds");
    return false;
  }
  part->pairs.assign(next, {});
  part->backoff.assign(next, 0);
  for (const auto &[left, context] : contexts) {
    // Skipping avoids a division by zero; such a hanzi keeps an empty table and a back-off of 0.
    if (context.occurrences <= 0)
      continue;
    // With discount 0.5, two pairs, pruned 2 and 10 occurrences, the weight is (0.5 * 2 + 2) / 10
    // = 0.3.
    const double weight =
        std::min(1.0, (options.hanzi_discount * context.pairs.size() + context.pruned) /
                          context.occurrences);
    const uint32_t number = part->numbers[left[0]];
    part->backoff[number] = options.hanzi_weight * to_cost(weight);
    for (const auto &[right, count] : context.pairs) {
      const double own = followed[right[0]] / total;
      const double seen = std::max(count - options.hanzi_discount, 0.0) / context.occurrences;
      part->pairs[number].push_back(
          {part->numbers[right[0]], options.hanzi_weight * to_cost((seen + weight * own) / own)});
    }
  }
  return true;
}

// The word of the longest prefix (or suffix) of text found in words; none otherwise.
uint32_t longest_part(const QString &text, const QHash<QString, uint32_t> &words, bool prefix,
                      uint32_t none) {
  // Tries the whole text first and then drops one code unit at a time from the far end, so for a
  // text abc the prefixes are abc, ab, a and the suffixes abc, bc, c.
  for (int len = text.size(); len >= 1; --len) {
    const auto found = words.find(prefix ? text.left(len) : text.right(len));
    if (found != words.end())
      return found.value();
  }
  return none;
}

}  // namespace

bool build_pair_model(const QByteArray &counts_utf8, const QByteArray &hanzi_counts_utf8,
                      const ime_pinyin::DictTrie &dict, const PairModelOptions &options,
                      QByteArray *model_out, QString *error, PairModelStats *stats) {
  // Stays empty until the header is written at the very end, so each failing return leaves no
  // partial model.
  model_out->clear();
  PairModelStats local_stats;
  PairModelStats &st = nullptr != stats ? *stats : local_stats;
  st = PairModelStats();
  if (nullptr == dict.dict_list()) {
    *error = QStringLiteral("no system dictionary is open");
    return false;
  }
  std::map<QString, Context> contexts;
  HanziPart hanzi;
  if (!parse_counts(counts_utf8, &contexts, error) ||
      !build_hanzi_part(hanzi_counts_utf8, options, &hanzi, error))
    return false;
  const TextIndex index(*dict.dict_list());
  // The run start is no lemma text, so it has to be admitted by name. It counts only as a context;
  // successors are tested with index.has alone.
  const auto known = [&](const QString &text) {
    return text == QLatin1String(kRunStart) || index.has(text);
  };

  // The words, numbered in text order (the map's order): the contexts and
  // the lemma texts seen after one.
  std::map<QString, uint32_t> word_numbers;
  for (const auto &[left, context] : contexts) {
    if (!known(left)) {
      // Counts contexts only. An unknown successor is not counted here, but its count joins the
      // back-off mass below.
      ++st.unknown_texts;
      continue;
    }
    word_numbers[left] = 0;
    for (const auto &pair : context.pairs) {
      if (index.has(pair.first))
        word_numbers[pair.first] = 0;
    }
  }
  // These hold only words that take part in a kept pair, fewer than word_numbers may hold. A word
  // whose pairs were all dropped thus cannot hide a shorter prefix or suffix that has some.
  QHash<QString, uint32_t> heads, tails;
  uint32_t word_count = 0;
  for (auto &[text, number] : word_numbers)
    number = word_count++;

  std::vector<std::vector<Pair>> pairs(word_count);
  std::vector<double> backoff(word_count, 0);
  for (const auto &[left_text, context] : contexts) {
    if (!known(left_text) || context.occurrences <= 0)
      continue;
    double pruned = context.pruned;
    uint32_t kept = 0;
    // A separate pass, because the weight needs the final kept and pruned figures before any
    // adjustment can be computed. With min_count 2, occurrences 10, pruned 1 and successors B:4
    // and C:1, kept is 1 and pruned becomes 2, so the weight is (0.9 * 1 + 2) / 10 = 0.29.
    for (const auto &[right_text, count] : context.pairs) {
      if (count < options.min_count || !index.has(right_text))
        pruned += count;
      else
        ++kept;
    }
    const double weight = std::min(1.0, (options.discount * kept + pruned) / context.occurrences);
    const double backoff_cost = options.pair_weight * options.backoff_weight * to_cost(weight);
    const uint32_t left = word_numbers[left_text];
    for (const auto &[right_text, count] : context.pairs) {
      if (count < options.min_count || !index.has(right_text))
        continue;
      const double own = index.probability(right_text);
      const double seen = std::max(count - options.discount, 0.0) / context.occurrences;
      // Continuing that example with an own probability of 0.01 for B: seen is (4 - 0.9) / 10 =
      // 0.31 and the ratio (0.31 + 0.0029) / 0.01 = 31.29, so the pair makes B about 31 times
      // likelier than its own score does.
      const double adjustment = options.pair_weight * to_cost((seen + weight * own) / own);
      // The gain is measured against what the word would cost unlisted. A pair dropped here does
      // not change the weight, which was fixed above.
      if (backoff_cost - adjustment >= options.min_gain) {
        pairs[left].push_back({word_numbers[right_text], adjustment});
        heads.insert(right_text, word_numbers[right_text]);
      }
    }
    // A context left without pairs is no tail, so its back-off is never charged and a shorter
    // suffix can match instead.
    if (pairs[left].empty())
      continue;
    backoff[left] = backoff_cost;
    tails.insert(left_text, left);
    ++st.contexts;
  }

  const uint32_t slot_count = UnigramTable::instance().slot_count();
  // word_count, one past the last number, marks a lemma without head or tail; hanzi_count does the
  // same for the hanzi.
  std::vector<uint32_t> head_of(slot_count, word_count), tail_of(slot_count, word_count);
  const auto hanzi_count = static_cast<uint32_t>(hanzi.numbers.size());
  std::vector<uint16_t> first_hanzi(slot_count, hanzi_count), last_hanzi(slot_count, hanzi_count);
  const auto hanzi_number = [&](QChar c) {
    const auto found = hanzi.numbers.find(c);
    return static_cast<uint16_t>(found != hanzi.numbers.end() ? found->second : hanzi_count);
  };
  // The root has no lemma text to search, so its tail is set by hand.
  if (tails.contains(QLatin1String(kRunStart)) && slot_count > 0)
    tail_of[0] = tails.value(QLatin1String(kRunStart));
  for (const auto &[id, text] : index.lemmas()) {
    if (id >= slot_count)
      continue;
    head_of[id] = longest_part(text, heads, true, word_count);
    tail_of[id] = longest_part(text, tails, false, word_count);
    if (!text.isEmpty()) {
      first_hanzi[id] = hanzi_number(text.front());
      last_hanzi[id] = hanzi_number(text.back());
    }
  }

  std::vector<double> adjustments, backoff_costs, hanzi_costs;
  const std::vector<std::vector<Pair>> tables = hash_tables(pairs, word_count, &adjustments);
  for (uint32_t word = 0; word < word_count; ++word) {
    backoff_costs.push_back(std::clamp(backoff[word], 0.0, kMaxCost));
    st.pairs += static_cast<uint32_t>(pairs[word].size());
  }
  st.words = word_count;
  const std::vector<std::vector<Pair>> hanzi_tables =
      hash_tables(hanzi.pairs, hanzi_count, &hanzi_costs);
  // Taken before the back-offs are appended: codes below this index belong to table slots, and the
  // back-off of hanzi k is at hanzi_slot_total + k.
  const auto hanzi_slot_total = static_cast<uint32_t>(hanzi_costs.size());
  // The back-offs share the code table of the hanzi pairs.
  for (double cost : hanzi.backoff)
    hanzi_costs.push_back(std::clamp(cost + PairModel::kAdjustmentBias, 0.0, kMaxCost));
  for (const std::vector<Pair> &p : hanzi.pairs)
    st.hanzi_pairs += static_cast<uint32_t>(p.size());
  st.hanzi = hanzi_count;
  const uint32_t slot_count_total = static_cast<uint32_t>(adjustments.size());
  // Besides reporting useless counts, this keeps an empty vector from quantise_scores, which reads
  // the lowest score.
  if (adjustments.empty()) {
    *error = QStringLiteral("no pair of the counts names two lemmas of the dictionary");
    return false;
  }
  const ScoreQuantisation pair_codes = quantise_scores(adjustments);
  const ScoreQuantisation backoff_codes = quantise_scores(backoff_costs);
  // An empty hanzi part still writes its (unused) code table.
  const ScoreQuantisation hanzi_codes = quantise_scores(
      hanzi_costs.empty() ? std::vector<double>{PairModel::kAdjustmentBias} : hanzi_costs);
  st.pair_rms = pair_codes.rms_error;

  // The sections below have to be written in the order and sizes that this layout assumes.
  const ime_pinyin::PairModelLayout layout = ime_pinyin::pair_model_layout(
      slot_count, word_count, slot_count_total, hanzi_count, hanzi_slot_total);
  QByteArray body;
  body.reserve(static_cast<int>(layout.file_size));
  ByteWriter writer(&body);
  // Layout offsets count from the start of the file while body starts after the header, hence the
  // added kHeaderBytes.
  const auto pad_to = [&](size_t offset) {
    while (PairModel::kHeaderBytes + body.size() < offset)
      writer.put_u8(0);
  };
  // The first slot of each context's table, then the total twice.
  const auto put_ranges = [&](const std::vector<std::vector<Pair>> &context_tables) {
    // Tables of 4, 0 and 8 slots give 0, 4, 4, 12, 12. Entries k and k + 1 bound table k, and the
    // doubled total gives the none mark, 3 here, an empty range of its own.
    uint32_t first = 0;
    for (const std::vector<Pair> &table : context_tables) {
      writer.put_u32(first);
      first += static_cast<uint32_t>(table.size());
    }
    writer.put_u32(first);
    writer.put_u32(first);
  };
  for (uint16_t code : pair_codes.codes)
    writer.put_u16(code);
  for (uint16_t code : backoff_codes.codes)
    writer.put_u16(code);
  for (uint32_t word : head_of)
    writer.put_u32(word);
  for (uint32_t word : tail_of)
    writer.put_u32(word);
  put_ranges(tables);
  for (uint8_t code : backoff_codes.code_of_score)
    writer.put_u8(code);
  pad_to(layout.right_word_offset);
  // Right words go out in the slot order that hash_tables used for the costs, so the codes that
  // follow match them one to one.
  for (const std::vector<Pair> &table : tables) {
    for (const Pair &pair : table)
      writer.put_u32(pair.right);
  }
  for (uint8_t code : pair_codes.code_of_score)
    writer.put_u8(code);
  pad_to(layout.hanzi_counts_offset);
  writer.put_u32(hanzi_count);
  writer.put_u32(hanzi_slot_total);
  for (uint16_t code : hanzi_codes.codes)
    writer.put_u16(code);
  for (uint16_t hanzi_index : first_hanzi)
    writer.put_u16(hanzi_index);
  for (uint16_t hanzi_index : last_hanzi)
    writer.put_u16(hanzi_index);
  pad_to(layout.hanzi_first_pair_offset);
  put_ranges(hanzi_tables);
  for (uint32_t k = 0; k < hanzi_count; ++k)
    writer.put_u8(hanzi_codes.code_of_score[hanzi_slot_total + k]);
  pad_to(layout.hanzi_right_offset);
  for (const std::vector<Pair> &table : hanzi_tables) {
    for (const Pair &pair : table)
      writer.put_u16(static_cast<uint16_t>(pair.right));
  }
  // Stops at the slots; the back-off codes behind them are already written.
  for (uint32_t k = 0; k < hanzi_slot_total; ++k)
    writer.put_u8(hanzi_codes.code_of_score[k]);

  ByteWriter header(model_out);
  header.put_bytes(PairModel::kMagic, sizeof(PairModel::kMagic));
  header.put_u32(PairModel::kVersion);
  header.put_u32(slot_count);
  const uint64_t fingerprint = dict.fingerprint();
  header.put_u32(static_cast<uint32_t>(fingerprint));
  header.put_u32(static_cast<uint32_t>(fingerprint >> 32));
  header.put_u32(word_count);
  header.put_u32(slot_count_total);
  // Covers the body only, padding included, not the header fields. Like the fingerprint, it is
  // stored low half first.
  const uint64_t checksum = ime_pinyin::hash_bytes(body.constData(), body.size());
  header.put_u32(static_cast<uint32_t>(checksum));
  header.put_u32(static_cast<uint32_t>(checksum >> 32));
  model_out->append(body);
  return true;
}

}  // namespace morvane_dict
