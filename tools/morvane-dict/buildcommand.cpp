// SPDX-License-Identifier: MIT
// morvane-dict build LEXICON -o FILE
#include <QFile>
#include <QSaveFile>

#include "commands.h"
#include "console.h"
#include "dictbuilder.h"
#include "outputcheck.h"

namespace {

// Compiles a text lexicon into a dictionary file and reports what went into it. run_build reads
// the arguments, refuses an output that is the lexicon itself and builds the whole dictionary in
// memory; only then does it open the output, so a lexicon that fails to build leaves an existing
// output as it was. The statistics are printed after the commit and so describe a file that was
// written.
void print_stats(const morvane_dict::BuildStats &stats, QTextStream &out) {
  out << "spellings: " << stats.spelling_count << "\n";
  out << "lemmas: " << stats.lemma_count << " (by length:";
  for (uint32_t count : stats.lemmas_per_length)
    out << " " << count;
  out << ")\n";
  out << "single-hanzi readings: " << stats.single_readings << "\n";
  out << "dropped lemmas: " << stats.dropped_lemmas << "\n";
  out << "score quantisation: 256 codes, RMS error "
      << QString::number(stats.quantisation_rms, 'f', 3) << " score units\n";
}

}  // namespace

int run_build(const QStringList &args) {
  QString lexicon_path;
  QString output_path;
  for (int i = 0; i < args.size(); ++i) {
    // As the last argument, -o has no value and fits neither branch, since a lexicon path may not
    // start with '-'; the result is a usage error, as it is for a second lexicon.
    if (args[i] == QLatin1String("-o") && i + 1 < args.size())
      output_path = args[++i];
    else if (lexicon_path.isEmpty() && !args[i].startsWith('-'))
      lexicon_path = args[i];
    else
      return kExitUsage;
  }
  if (lexicon_path.isEmpty() || output_path.isEmpty())
    return kExitUsage;
  if (output_is_an_input(output_path, {lexicon_path}))
    return kExitFailure;

  QTextStream &err = standard_error();
  QFile lexicon(lexicon_path);
  if (!lexicon.open(QIODevice::ReadOnly)) {
    err << "morvane-dict: cannot read " << lexicon_path << ": " << lexicon.errorString() << "\n";
    return kExitFailure;
  }
  QByteArray dictionary;
  QString error;
  morvane_dict::BuildStats stats{};
  if (!morvane_dict::build_dictionary(lexicon.readAll(), &dictionary, &error, &stats)) {
    err << lexicon_path << ": " << error << "\n";
    return kExitFailure;
  }
  if (stats.dropped_lemmas > 0)
    err << "morvane-dict: dropped " << stats.dropped_lemmas
        << " of the least frequent lemmas to fit the dictionary's limits\n";

  // Written to a temporary file and renamed, so that no half-written dictionary is left.
  QSaveFile output(output_path);
  // The order matters: a short write skips commit(), and a QSaveFile destroyed without a commit
  // discards its temporary file.
  if (!output.open(QIODevice::WriteOnly) || output.write(dictionary) != dictionary.size() ||
      !output.commit()) {
    err << "morvane-dict: cannot write " << output_path << ": " << output.errorString() << "\n";
    return kExitFailure;
  }
  QTextStream &out = standard_output();
  print_stats(stats, out);
  out << "wrote " << output_path << " (" << dictionary.size() << " bytes)\n";
  return kExitOk;
}
