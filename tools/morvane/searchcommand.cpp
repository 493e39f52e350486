// SPDX-License-Identifier: MIT
#include "searchcommand.h"

#include <QCommandLineParser>
#include <QFile>
#include <QJsonDocument>
#include <QTextStream>

#include "enginesession.h"
#include "querylines.h"

namespace {

// Kept apart from status 1, so a calling script can tell a bad command line from a run that
// started and failed.
constexpr int kUsageError = 2;

// After parse_options succeeds without help, exactly one of batch_file and letters is non-empty;
// run_search_command picks its mode by that.
struct SearchOptions {
  bool help = false;
  EngineOptions engine;
  bool json = false;
  int page = 0;
  QString batch_file;  // empty: the letters come from the arguments
  QStringList letters;
};

// The compact form holds no line breaks, as a line feed inside a string is escaped, so one object
// always fills one line.
QString json_line(const Morvane::SearchOutArg &result) {
  return QString::fromUtf8(QJsonDocument(result.toJsonObj()).toJson(QJsonDocument::Compact));
}

// Fills options and returns true, or sets error and returns false. With help set it returns early,
// leaving the later fields at their defaults, so the caller must test help before using them.
bool parse_options(const QStringList &arguments, SearchOptions *options, QString *error) {
  QCommandLineParser parser;
  parser.addOption({QStringLiteral("json"), QStringLiteral("One JSON object a line.")});
  parser.addOption({QStringLiteral("page"), QStringLiteral("Page to print."), QStringLiteral("N")});
  parser.addOption(
      {QStringLiteral("batch"), QStringLiteral("Queries, one a line."), QStringLiteral("FILE")});
  parser.addOption({{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("This help.")});
  add_engine_options(&parser);
  // The parser expects a program name in front.
  if (!parser.parse(QStringList{QStringLiteral("morvane")} + arguments)) {
    *error = parser.errorText();
    return false;
  }
  // Checked ahead of the value checks, so "--help --page x" still prints the help. An option the
  // parser doesn't know has already failed above.
  options->help = parser.isSet(QStringLiteral("help"));
  if (options->help)
    return true;
  if (!read_engine_options(parser, &options->engine, error))
    return false;
  options->json = parser.isSet(QStringLiteral("json"));
  // Without this test an absent --page would give an empty string, which toInt refuses; the
  // default 0 stays instead.
  if (parser.isSet(QStringLiteral("page"))) {
    bool ok = false;
    options->page = parser.value(QStringLiteral("page")).toInt(&ok);
    if (!ok) {
      *error = QStringLiteral("--page needs a number");
      return false;
    }
  }
  options->batch_file = parser.value(QStringLiteral("batch"));
  options->letters = parser.positionalArguments();
  // Equal means both are missing or both are given, and either is a usage error. With "--batch
  // q.txt ni" both sides are false, so the call is refused; with "ni" alone they are true and
  // false, and it passes.
  if (options->batch_file.isEmpty() == options->letters.isEmpty()) {
    *error = QStringLiteral("give either letters or --batch FILE");
    return false;
  }
  return true;
}

// Each letters argument is one search, printed in full.
int search_arguments(const EngineSession &engine, const SearchOptions &options, QTextStream &out,
                     QTextStream &err) {
  int status = 0;
  for (const QString &letters : options.letters) {
    Morvane::SearchOutArg result;
    QString error;
    // A failure marks the exit status but doesn't end the loop, so the remaining arguments are
    // still searched.
    if (!engine.search(letters, options.page, &result, &error)) {
      err << error << '\n';
      status = 1;
      continue;
    }
    // The JSON text has no line end of its own and gets one here; tell() is written as it comes.
    out << (options.json ? json_line(result) + '\n' : result.tell());
  }
  return status;
}

// Opens the named file, or standard input for "-".
bool open_input(const QString &name, QFile *file) {
  // QFile doesn't take ownership of a FILE* opened this way, so closing it leaves stdin open.
  if (name == QLatin1String("-"))
    return file->open(stdin, QIODevice::ReadOnly);
  file->setFileName(name);
  return file->open(QIODevice::ReadOnly);
}

// Splits a device into lines by its line feeds, whatever bytes they hold
// (a NUL byte is a byte like any other); the last line may lack its feed.
class LineReader {
 public:
  explicit LineReader(QIODevice *device) : device_(device) {}

  // The next line without its line feed; false at the end of the input.
  bool next(QByteArray *line) {
    for (;;) {
      // The search resumes at scanned_. If the buffer holds "ab" and "c\nd" arrives, it starts at
      // 2, finds the feed at 3, returns "abc" and keeps "d".
      const int feed = buffer_.indexOf('\n', scanned_);
      if (feed >= 0) {
        *line = buffer_.left(feed);
        buffer_.remove(0, feed + 1);
        scanned_ = 0;
        return true;
      }
      // Set before the append below, so a line spread over many chunks isn't searched from its
      // start each time.
      scanned_ = buffer_.size();
      const QByteArray more = device_->read(kChunk);
      if (more.isEmpty()) {
        // Nothing is left over when the input ends in a line feed, so "a\n" gives one line, not a
        // second empty one.
        if (buffer_.isEmpty())
          return false;
        // The swap leaves the caller's previous line in buffer_; without the clear it would come
        // back as another line on the next call.
        line->swap(buffer_);
        buffer_.clear();
        scanned_ = 0;
        return true;
      }
      buffer_ += more;
    }
  }

 private:
  static constexpr qint64 kChunk = 65536;
  QIODevice *device_;
  QByteArray buffer_;
  int scanned_ = 0;  // bytes of buffer_ known to hold no line feed
};

// One line of output for each line of input, so that answers and queries
// stay aligned; the output is buffered and written as it fills. A line that
// cannot be a query is reported with its number and answered with an empty
// line, and the run goes on.
int search_batch(const EngineSession &engine, const SearchOptions &options, QTextStream &out,
                 QTextStream &err) {
  QFile input;
  if (!open_input(options.batch_file, &input)) {
    err << "can't read " << options.batch_file << '\n';
    return 1;
  }
  // Plain output takes candidate 0 as the best sentence, which is on page 0, so --page counts only
  // with --json.
  const int page = options.json ? options.page : 0;
  int status = 0;
  LineReader reader(&input);
  QByteArray line;
  // Counts from 1 and advances for refused lines too, so the number reported is the line's place
  // in the input.
  for (qint64 number = 1; reader.next(&line); ++number) {
    QString letters;
    const QString problem = line_problem(line, &letters);
    if (!problem.isEmpty()) {
      err << options.batch_file << ":" << number << ": " << problem
          << "; the line is answered with an empty line\n";
      out << '\n';
      status = 1;
      continue;
    }
    Morvane::SearchOutArg result;
    QString error;
    // There is no continue here: the output line below is written after a failure too, which keeps
    // answers aligned with queries.
    if (!engine.search(letters, page, &result, &error)) {
      err << options.batch_file << ":" << number << ": " << letters << ": " << error << '\n';
      status = 1;
    }
    // value(0) gives an empty string when there are no candidates, so the query still gets its
    // line.
    out << (options.json ? json_line(result) : result.candidates.value(0)) << '\n';
  }
  return status;
}

}  // namespace

// The text repeats facts held in code, such as page 0 as the default and the exit statuses, so
// change them together.
QString search_help() {
  return QStringLiteral(
      "Usage: morvane search [options] LETTERS...\n"
      "       morvane search [options] --batch FILE\n"
      "\n"
      "Searches each LETTERS argument and prints the result: seven \"key: value\"\n"
      "lines, or with --json one JSON object a line. With --batch, reads one query\n"
      "a line from FILE (- for standard input) and prints one line a query: the\n"
      "first candidate of page 0 (the best sentence), or with --json the JSON object\n"
      "of the requested page.\n"
      "\n"
      "Options:\n"
      "  -h, --help          print this help\n"
      "  --json              print one compact JSON object a line\n"
      "  --page N            page to print, from 0 (default 0)\n"
      "  --page-size N       candidates per page (default 10)\n"
      "  --batch FILE        read the queries from FILE, or - for standard input\n"
      "  --sys-dict FILE     system dictionary (default: the bundled one)\n"
      "  --user-dict FILE    user dictionary, created when missing\n"
      "                      (default: $XDG_DATA_HOME/morvane/user.dict)\n"
      "  --pairs FILE        pair model (default: NAME.pairs beside NAME.dict)\n"
      "  --no-model          score each lemma alone, without the pair model\n"
      "  --debug             log each engine failure a search absorbs on standard\n"
      "                      error (the search then drops the last letter)\n"
      "  --fuzzy PAIRS       fuzzy pairs, comma-separated: z=zh c=ch s=sh n=l r=l\n"
      "                      f=h an=ang en=eng in=ing ian=iang uan=uang\n"
      "  --correct SLIPS     slip corrections, comma-separated: ign uei iou uen v\n"
      "\n"
      "A --batch line that holds a NUL byte or bytes that are not UTF-8 is reported\n"
      "on standard error with its line number and answered with an empty line.\n"
      "\n"
      "Exit status: 0 on success, 1 when the engine reported an error or a --batch\n"
      "line was refused (each printed on standard error), 2 for a usage error.\n");
}

// Parses first and opens the engine only for a valid command line that isn't a help request. Both
// streams are buffered and flushed when destroyed on return, so messages and results may not
// appear in the order they were written.
int run_search_command(const QStringList &arguments) {
  QTextStream out(stdout);
  QTextStream err(stderr);
  out.setCodec("UTF-8");
  err.setCodec("UTF-8");
  SearchOptions options;
  QString error;
  if (!parse_options(arguments, &options, &error)) {
    err << "morvane search: " << error << "\n\n" << search_help();
    return kUsageError;
  }
  // Requested help goes to standard output with status 0, while the same text after a usage error
  // goes to standard error.
  if (options.help) {
    out << search_help();
    return 0;
  }
  EngineSession engine;
  if (!engine.open(options.engine, &error)) {
    err << error << '\n';
    return 1;
  }
  return options.batch_file.isEmpty() ? search_arguments(engine, options, out, err)
                                      : search_batch(engine, options, out, err);
}
