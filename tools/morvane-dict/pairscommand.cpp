// SPDX-License-Identifier: MIT
// morvane-dict pairs COUNTS --sys-dict FILE -o FILE [smoothing options]
#include <QFile>
#include <QSaveFile>

#include <utility>

#include "commands.h"
#include "console.h"
#include "dicttrie.h"
#include "outputcheck.h"
#include "pairmodelbuilder.h"
#include "systemdict.h"

namespace {

// Builds a pair model from text counts and a system dictionary and writes it to a file. parse_args
// fills a PairsArgs and checks the ranges; run_pairs then refuses an output that is one of the
// inputs, reads the counts, opens the dictionary and builds the model in memory. The output is
// opened last and replaced only by the commit, so an earlier failure leaves an existing file as it
// was. The statistics follow the commit.
struct PairsArgs {
  QString counts_path;
  QString hanzi_counts_path;
  QString dict_path;
  QString output_path;
  morvane_dict::PairModelOptions options;
};

// Reads "--name VALUE" options; false when an argument does not fit.
bool parse_args(const QStringList &args, PairsArgs *parsed) {
  for (int i = 0; i < args.size(); ++i) {
    const QString &arg = args[i];
    // An option at the very end has no value and fits no branch, as the positional one refuses a
    // leading '-'; parsing then fails. A value is taken unseen and may start with '-', as in
    // --min-gain -0.5.
    const bool has_value = i + 1 < args.size();
    // Stays true for paths. The number conversions clear it for text they cannot read, such as 1.5
    // for --min-count.
    bool ok = true;
    if (arg == QLatin1String("-o") && has_value)
      parsed->output_path = args[++i];
    else if (arg == QLatin1String("--sys-dict") && has_value)
      parsed->dict_path = args[++i];
    else if (arg == QLatin1String("--hanzi-counts") && has_value)
      parsed->hanzi_counts_path = args[++i];
    else if (arg == QLatin1String("--hanzi-discount") && has_value)
      parsed->options.hanzi_discount = args[++i].toDouble(&ok);
    else if (arg == QLatin1String("--hanzi-weight") && has_value)
      parsed->options.hanzi_weight = args[++i].toDouble(&ok);
    else if (arg == QLatin1String("--discount") && has_value)
      parsed->options.discount = args[++i].toDouble(&ok);
    else if (arg == QLatin1String("--min-count") && has_value)
      parsed->options.min_count = args[++i].toUInt(&ok);
    else if (arg == QLatin1String("--min-gain") && has_value)
      parsed->options.min_gain = args[++i].toDouble(&ok);
    else if (arg == QLatin1String("--backoff-weight") && has_value)
      parsed->options.backoff_weight = args[++i].toDouble(&ok);
    else if (arg == QLatin1String("--pair-weight") && has_value)
      parsed->options.pair_weight = args[++i].toDouble(&ok);
    else if (parsed->counts_path.isEmpty() && !arg.startsWith('-'))
      parsed->counts_path = arg;
    else
      return false;
    if (!ok)
      return false;
  }
  const morvane_dict::PairModelOptions &o = parsed->options;
  // Defaults and given values pass the same tests. A discount of 0.75 fits and 1 does not, whereas
  // the pair and hanzi weights may be 1; min_gain may be any number.
  return !parsed->counts_path.isEmpty() && !parsed->dict_path.isEmpty() &&
         !parsed->output_path.isEmpty() && o.discount >= 0 && o.discount < 1 && o.min_count >= 1 &&
         o.backoff_weight >= 0 && o.pair_weight >= 0 && o.pair_weight <= 1 &&
         o.hanzi_discount >= 0 && o.hanzi_discount < 1 && o.hanzi_weight >= 0 &&
         o.hanzi_weight <= 1;
}

}  // namespace

int run_pairs(const QStringList &args) {
  PairsArgs parsed;
  if (!parse_args(args, &parsed))
    return kExitUsage;
  // The hanzi counts path may be empty here; stat() fails on an empty path, so it cannot match the
  // output.
  if (output_is_an_input(parsed.output_path,
                         {parsed.counts_path, parsed.hanzi_counts_path, parsed.dict_path}))
    return kExitFailure;
  QTextStream &err = standard_error();
  QByteArray counts, hanzi_counts;
  // The paths are copied into the pairs, while the byte arrays are reached through pointers, so
  // what is read outlives the loop.
  for (const auto &[path, bytes] : {std::pair(parsed.counts_path, &counts),
                                    std::pair(parsed.hanzi_counts_path, &hanzi_counts)}) {
    // Only the hanzi counts can be missing, since parse_args demands the others; their array then
    // stays empty.
    if (path.isEmpty())
      continue;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
      err << "morvane-dict: cannot read " << path << ": " << file.errorString() << "\n";
      return kExitFailure;
    }
    *bytes = file.readAll();
  }
  ime_pinyin::DictTrie dict;
  // The reason is already on standard error, so nothing is added here.
  if (!open_system_dict(parsed.dict_path, &dict))
    return kExitFailure;
  QByteArray model;
  QString error;
  morvane_dict::PairModelStats stats;
  if (!morvane_dict::build_pair_model(counts, hanzi_counts, dict, parsed.options, &model, &error,
                                      &stats)) {
    err << parsed.counts_path << ": " << error << "\n";
    return kExitFailure;
  }
  QSaveFile output(parsed.output_path);
  // commit() is reached only after a complete write; otherwise the temporary file is dropped.
  if (!output.open(QIODevice::WriteOnly) || output.write(model) != model.size() ||
      !output.commit()) {
    err << "morvane-dict: cannot write " << parsed.output_path << ": " << output.errorString()
        << "\n";
    return kExitFailure;
  }
  QTextStream &out = standard_output();
  out << "contexts: " << stats.contexts << "\npairs: " << stats.pairs << "\nhanzi: " << stats.hanzi
      << "\nhanzi pairs: " << stats.hanzi_pairs
      << "\ntexts that are no lemma: " << stats.unknown_texts
      << "\npair cost quantisation: 256 codes, RMS error "
      << QString::number(stats.pair_rms, 'f', 3) << " score units\nwrote " << parsed.output_path
      << " (" << model.size() << " bytes)\n";
  return kExitOk;
}
