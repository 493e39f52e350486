// SPDX-License-Identifier: MIT
// morvane-dict info FILE
#include <QFile>

#include <algorithm>
#include <limits>
#include <string>

#include "commands.h"
#include "console.h"
#include "dictsummary.h"
#include "dicttrie.h"
#include "pathbytes.h"
#include "regularfile.h"
#include "systemdict.h"

namespace {

// Describes a dictionary file in two independent steps: the headers are summarised from a mapping
// of the file and printed, then the engine opens the file to decide whether it is valid. The
// counts come first, so a file that fails validation is still described. print_summary stops at
// the first section that is not whole, so no count of an incomplete section is shown. Once the
// file could be opened, the exit status follows the validation alone.
void print_summary(const DictSummary &summary, QTextStream &out) {
  out << "file size: " << summary.file_size << " bytes\n";
  if (summary.complete_sections < 1)
    return;
  out << "spellings: " << summary.spelling_count << " entries of " << summary.entry_size
      << " bytes, score amplifier " << summary.score_amplifier << ", average score "
      << unsigned{summary.average_score} << "\n";
  if (summary.complete_sections < 2)
    return;
  const uint32_t *pos = summary.start_pos;
  const uint32_t *id = summary.start_id;
  out << "lemmas: ids " << id[0] << " to " << id[ime_pinyin::kMaxLemmaLen] << " (exclusive), "
      << pos[ime_pinyin::kMaxLemmaLen] << " code units of text\n";
  // start_id holds boundaries, so the lemmas of one length are the difference of two neighbours:
  // ids starting at 1 and 501 mean 500 lemmas.
  for (size_t length = 1; length <= ime_pinyin::kMaxLemmaLen; ++length)
    out << "  length " << length << ": " << id[length] - id[length - 1] << "\n";
  out << "single-hanzi readings: " << summary.single_count << "\n";
  if (summary.complete_sections < 3)
    return;
  // A lemma entry takes three bytes, hence the division: 300 bytes are 100 entries.
  out << "trie: " << summary.first_level_nodes << " first-level nodes (root included), "
      << summary.deep_nodes << " deep nodes, " << summary.lemma_id_bytes / 3
      << " lemma entries, top lemma count " << summary.top_lemma_count << "\n";
  if (summary.complete_sections < 4)
    return;
  out << "unigram scores: " << summary.slot_count << " slots\n";
  if (summary.trailing_bytes > 0)
    out << "trailing bytes after the last section: " << summary.trailing_bytes << "\n";
}

}  // namespace

int run_info(const QStringList &args) {
  if (args.size() != 1)
    return kExitUsage;
  const QString &path = args[0];
  QFile file;
  std::string problem;
  if (!ime_pinyin::open_regular_file(ime_pinyin::path_to_bytes(path).constData(), &file,
                                     &problem)) {
    standard_error() << "morvane-dict: " << path << " " << QString::fromStdString(problem) << "\n";
    return kExitFailure;
  }
  // Mapped rather than read: only the pages that the headers lie on are
  // read, and a file past the 2 GiB a QByteArray holds keeps its true size.
  const qint64 size = file.size();
  // fromRawData takes its length as an int, which sets the limit of the mapping.
  const qint64 mapped = std::min<qint64>(size, std::numeric_limits<int>::max());
  // An empty file is not mapped. Like a mapping that fails, it gives an empty byte array, for
  // which the summary has no complete section.
  const uchar *data = mapped > 0 ? file.map(0, mapped) : nullptr;
  const DictSummary summary = summarise_dict(
      data != nullptr
          ? QByteArray::fromRawData(reinterpret_cast<const char *>(data), static_cast<int>(mapped))
          : QByteArray(),
      static_cast<uint64_t>(size));
  // The byte array borrowed the mapping without copying it; the summary holds plain values, so the
  // file is no longer needed.
  file.close();

  QTextStream &out = standard_output();
  out << path << "\n";
  print_summary(summary, out);
  if (summary.complete_sections < 4)
    out << "sections complete: " << summary.complete_sections << " of 4\n";
  ime_pinyin::DictTrie dict;
  const QString failure = open_failure(path, &dict);
  if (!failure.isEmpty()) {
    out << "valid: no (" << failure << ")\n";
    return kExitFailure;
  }
  out << "valid: yes\n";
  return kExitOk;
}
