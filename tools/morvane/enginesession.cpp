// SPDX-License-Identifier: MIT
#include "enginesession.h"

#include <QCommandLineParser>

#include "toolpaths.h"

namespace {

// Carries a command's engine choices from its options to the library. add_engine_options declares
// them, read_engine_options turns the parsed values into an EngineOptions, and EngineSession::open
// initialises the library from that. Once open succeeds, search and compose_request fill in
// requests with the session's page size, and the destructor closes the library.
constexpr int kPinyinImeType = 1;

// The comma-separated names of every use of the option, the empty ones dropped.
QStringList listed_names(const QCommandLineParser &parser, const QString &option) {
  QStringList names;
  // Repeated options add up: --fuzzy z=zh,,n=l --fuzzy an=ang yields z=zh, n=l and an=ang.
  for (const QString &value : parser.values(option))
    names += value.split(QLatin1Char(','), Qt::SkipEmptyParts);
  return names;
}

}  // namespace

// The option names are repeated as literals in read_engine_options, so renaming one means changing
// both places.
void add_engine_options(QCommandLineParser *parser) {
  parser->addOption({QStringLiteral("sys-dict"), QStringLiteral("System dictionary file."),
                     QStringLiteral("FILE")});
  parser->addOption({QStringLiteral("user-dict"), QStringLiteral("User dictionary file."),
                     QStringLiteral("FILE")});
  parser->addOption({QStringLiteral("pairs"),
                     QStringLiteral("Pair model file (default: the one beside the system "
                                    "dictionary, NAME.pairs beside NAME.dict)."),
                     QStringLiteral("FILE")});
  parser->addOption(
      {QStringLiteral("no-model"), QStringLiteral("Score lemmas alone, without the pair model.")});
  parser->addOption(
      {QStringLiteral("page-size"), QStringLiteral("Candidates per page."), QStringLiteral("N")});
  parser->addOption({QStringLiteral("debug"),
                     QStringLiteral("Log each engine failure a search absorbs on stderr.")});
  parser->addOption({QStringLiteral("fuzzy"),
                     QStringLiteral("Fuzzy pairs, comma-separated (z=zh,n=l,an=ang)."),
                     QStringLiteral("PAIRS")});
  parser->addOption({QStringLiteral("correct"),
                     QStringLiteral("Slip corrections, comma-separated (ign,uei)."),
                     QStringLiteral("SLIPS")});
}

bool read_engine_options(const QCommandLineParser &parser, EngineOptions *options, QString *error) {
  // Tests isSet rather than an empty value, so the default path is worked out only when the option
  // is absent.
  options->sys_dict = parser.isSet(QStringLiteral("sys-dict"))
                          ? parser.value(QStringLiteral("sys-dict"))
                          : default_system_dict();
  options->user_dict = parser.isSet(QStringLiteral("user-dict"))
                           ? parser.value(QStringLiteral("user-dict"))
                           : default_user_dict();
  options->debug = parser.isSet(QStringLiteral("debug"));
  options->spelling.fuzzy = listed_names(parser, QStringLiteral("fuzzy"));
  options->spelling.corrections = listed_names(parser, QStringLiteral("correct"));
  options->pair_model = !parser.isSet(QStringLiteral("no-model"));
  options->pair_model_path = parser.value(QStringLiteral("pairs"));
  // Either option alone is accepted. The fields above are already filled when this returns false,
  // so callers go by the result and not by *options.
  if (!options->pair_model && parser.isSet(QStringLiteral("pairs"))) {
    *error = QStringLiteral("--pairs names a model that --no-model turns off: give one of them");
    return false;
  }
  if (parser.isSet(QStringLiteral("page-size"))) {
    bool ok = false;
    // toInt clears ok for text that is not a number and for values beyond int. The range is left
    // to the command: run_repl_command accepts 1 to 10.
    options->page_size = parser.value(QStringLiteral("page-size")).toInt(&ok);
    if (!ok) {
      *error = QStringLiteral("--page-size needs a number");
      return false;
    }
  }
  return true;
}

EngineSession::~EngineSession() {
  // Destroy is paired with a successful Initialize; a session that was never opened, or whose open
  // failed, has nothing to close.
  if (open_)
    Morvane::Destroy();
}

bool EngineSession::open(const EngineOptions &options, QString *error) {
  Morvane::InitArg init;
  init.enablePinyin = true;
  init.sysDictPath = options.sys_dict;
  init.usrDictPath = options.user_dict;
  init.isDebug = options.debug;
  init.usePairModel = options.pair_model;
  init.pairModelPath = options.pair_model_path;
  Morvane::Error err;
  open_ = Morvane::Initialize(init, err);
  // Spelling options are set only on an initialised library. If they are refused, the library is
  // closed at once and open_ reset, so the destructor does not close it a second time. err is a
  // local, so its message can still be read below.
  if (open_ && !Morvane::SetSpellingOptions(options.spelling, err)) {
    Morvane::Destroy();
    open_ = false;
  }
  if (!open_)
    *error = err.getMsg();
  page_size_ = options.page_size;
  return open_;
}

bool EngineSession::search(const QString &letters, int page_index, Morvane::SearchOutArg *result,
                           QString *error) const {
  Morvane::SearchInArg in;
  in.imeType = kPinyinImeType;
  in.pageCandsSize = page_size_;
  in.pageIndex = page_index;
  in.spelling = letters;
  Morvane::Error err;
  // *error is written only on failure; a successful search leaves the caller's string as it was.
  if (Morvane::SearchByPinyin(in, *result, err))
    return true;
  *error = err.getMsg();
  return false;
}

// Leaves the spelling and candidate index for the caller to set, as type_letter and pick do in
// CandidateWindow.
Morvane::ComposeInArg EngineSession::compose_request(int page_index) const {
  Morvane::ComposeInArg in;
  in.imeType = kPinyinImeType;
  in.pageCandsSize = page_size_;
  in.pageIndex = page_index;
  return in;
}
