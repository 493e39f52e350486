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

constexpr double kMaxCost = 65535;
// The context of the lemmas that begin a run of hanzi: the decoder's root, id 0.
constexpr char kRunStart[] = "<s>";

double to_cost(double probability) {
  return std::clamp(UnigramTable::kLogScale * std::log(probability), 0.0, kMaxCost);
}

struct Context {
  double occurrences = 0;
  double pruned = 0;
  std::vector<std::pair<QString, double>> pairs;  // successor text, count
};

// The system lemmas by text, and the probability each one's score stands for.
class LemmaIndex {
 public:
  explicit LemmaIndex(const ime_pinyin::DictTrie &dict) {
    const ime_pinyin::DictList &list = *dict.dict_list();
    const UnigramTable &scores = UnigramTable::instance();
    const LemmaIdType end = list.len_start_id()[ime_pinyin::kMaxLemmaLen];
    probability_.assign(end, 0);
    for (LemmaIdType id = list.len_start_id()[0]; id < end; ++id) {
      ime_pinyin::char16 text[ime_pinyin::kMaxLemmaLen + 1];
      const uint16_t len = list.lemma_string_of(id, text, ime_pinyin::kMaxLemmaLen + 1);
      ids_[QString::fromUtf16(text, len)].push_back(id);
      probability_[id] =
          std::exp((scores.score(id) - scores.compensation()) / UnigramTable::kLogScale);
    }
  }
  const std::vector<LemmaIdType> *find(const QString &text) const {
    const auto found = ids_.find(text);
    return found == ids_.end() ? nullptr : &found.value();
  }
  double probability(LemmaIdType id) const { return probability_[id]; }
  double own_cost(LemmaIdType id) const { return to_cost(probability_[id]); }

 private:
  QHash<QString, std::vector<LemmaIdType>> ids_;
  std::vector<double> probability_;
};

bool parse_counts(const QByteArray &counts_utf8, std::map<QString, Context> *contexts,
                  QString *error) {
  const QList<QByteArray> lines = counts_utf8.split('\n');
  for (int i = 0; i < lines.size(); ++i) {
    const QByteArray &line = lines[i];
    if (line.isEmpty() || line.startsWith('#'))
      continue;
    const QList<QByteArray> fields = line.split('\t');
    bool ok_a = false, ok_b = true;
    if (fields.size() == 4 && fields[0] == "C") {
      Context &context = (*contexts)[QString::fromUtf8(fields[1])];
      context.occurrences = fields[2].toDouble(&ok_a);
      context.pruned = fields[3].toDouble(&ok_b);
    } else if (fields.size() == 4 && fields[0] == "P") {
      const double count = fields[3].toDouble(&ok_a);
      (*contexts)[QString::fromUtf8(fields[1])].pairs.emplace_back(QString::fromUtf8(fields[2]),
                                                                   count);
    }
    if (!ok_a || !ok_b) {
      *error = QStringLiteral("line %1: expected C or P and three tab-separated fields").arg(i + 1);
      return false;
    }
  }
  return true;
}

struct PairCost {
  LemmaIdType right;
  double cost;
};

}  // namespace

bool build_pair_model(const QByteArray &counts_utf8, const ime_pinyin::DictTrie &dict,
                      const PairModelOptions &options, QByteArray *model_out, QString *error,
                      PairModelStats *stats) {
  model_out->clear();
  PairModelStats local_stats;
  PairModelStats &st = nullptr != stats ? *stats : local_stats;
  st = PairModelStats();
  if (nullptr == dict.dict_list()) {
    *error = QStringLiteral("no system dictionary is open");
    return false;
  }
  std::map<QString, Context> contexts;
  if (!parse_counts(counts_utf8, &contexts, error))
    return false;

  const LemmaIndex index(dict);
  const uint32_t slot_count = UnigramTable::instance().slot_count();
  std::vector<std::vector<PairCost>> successors(slot_count);
  std::vector<double> backoff(slot_count, 0);

  const std::vector<LemmaIdType> run_start_ids = {0};
  for (const auto &[left_text, context] : contexts) {
    const std::vector<LemmaIdType> *left_ids =
        left_text == QLatin1String(kRunStart) ? &run_start_ids : index.find(left_text);
    if (nullptr == left_ids) {
      ++st.unknown_texts;
      continue;
    }
    if (context.occurrences <= 0)
      continue;
    double pruned = context.pruned;
    uint32_t kept = 0;
    for (const auto &[right_text, count] : context.pairs) {
      if (count < options.min_count || nullptr == index.find(right_text))
        pruned += count;
      else
        ++kept;
    }
    const double weight = std::min(1.0, (options.discount * kept + pruned) / context.occurrences);
    const double backoff_cost = options.backoff_weight * to_cost(weight);
    std::vector<PairCost> costs;
    for (const auto &[right_text, count] : context.pairs) {
      const std::vector<LemmaIdType> *right_ids = index.find(right_text);
      if (count < options.min_count || nullptr == right_ids)
        continue;
      double text_probability = 0;
      for (LemmaIdType id : *right_ids)
        text_probability += index.probability(id);
      const double seen = std::max(count - options.discount, 0.0) / context.occurrences;
      for (LemmaIdType id : *right_ids) {
        const double share = index.probability(id) / text_probability;
        const double cost = to_cost(share * seen + weight * index.probability(id));
        if (backoff_cost + index.own_cost(id) - cost >= options.min_gain)
          costs.push_back({id, cost});
      }
    }
    if (costs.empty())
      continue;
    std::sort(costs.begin(), costs.end(),
              [](const PairCost &a, const PairCost &b) { return a.right < b.right; });
    ++st.contexts;
    for (LemmaIdType left : *left_ids) {
      if (left >= slot_count)
        continue;
      successors[left] = costs;
      backoff[left] = backoff_cost;
    }
  }

  std::vector<double> pair_costs;
  std::vector<double> backoff_costs;
  for (uint32_t left = 0; left < slot_count; ++left) {
    for (const PairCost &pair : successors[left])
      pair_costs.push_back(pair.cost);
    backoff_costs.push_back(backoff[left]);
  }
  st.pairs = static_cast<uint32_t>(pair_costs.size());
  if (pair_costs.empty()) {
    *error = QStringLiteral("no pair of the counts names two lemmas of the dictionary");
    return false;
  }
  const ScoreQuantisation pair_codes = quantise_scores(pair_costs);
  const ScoreQuantisation backoff_codes = quantise_scores(backoff_costs);
  st.pair_rms = pair_codes.rms_error;

  const ime_pinyin::PairModelLayout layout = ime_pinyin::pair_model_layout(slot_count, st.pairs);
  QByteArray body;
  body.reserve(static_cast<int>(layout.file_size));
  ByteWriter writer(&body);
  for (uint16_t code : pair_codes.codes)
    writer.put_u16(code);
  for (uint16_t code : backoff_codes.codes)
    writer.put_u16(code);
  uint32_t first = 0;
  for (uint32_t left = 0; left < slot_count; ++left) {
    writer.put_u32(first);
    first += static_cast<uint32_t>(successors[left].size());
  }
  writer.put_u32(first);
  for (uint8_t code : backoff_codes.code_of_score)
    writer.put_u8(code);
  while (PairModel::kHeaderBytes + body.size() < layout.right_id_offset)
    writer.put_u8(0);
  for (uint32_t left = 0; left < slot_count; ++left) {
    for (const PairCost &pair : successors[left])
      writer.put_u32(pair.right);
  }
  for (uint8_t code : pair_codes.code_of_score)
    writer.put_u8(code);

  ByteWriter header(model_out);
  header.put_bytes(PairModel::kMagic, sizeof(PairModel::kMagic));
  header.put_u32(PairModel::kVersion);
  header.put_u32(slot_count);
  const uint64_t fingerprint = dict.fingerprint();
  header.put_u32(static_cast<uint32_t>(fingerprint));
  header.put_u32(static_cast<uint32_t>(fingerprint >> 32));
  header.put_u32(st.pairs);
  header.put_u32(0);
  const uint64_t checksum = ime_pinyin::hash_bytes(body.constData(), body.size());
  header.put_u32(static_cast<uint32_t>(checksum));
  header.put_u32(static_cast<uint32_t>(checksum >> 32));
  model_out->append(body);
  return true;
}

}  // namespace morvane_dict
