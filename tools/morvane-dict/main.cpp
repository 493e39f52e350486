// SPDX-License-Identifier: MIT
// morvane-dict: the dictionary tool. Dispatches to one subcommand per first
// argument and prints the usage text when the arguments do not fit.
#include <QCoreApplication>
#include <QStringList>

#include "commands.h"
#include "console.h"
#include "pathbytes.h"
#include "usercommands.h"

namespace {

// Runs the subcommand that the first argument names. One table serves both the dispatch and the
// usage text, so a new command needs one entry in it. A command gets the arguments after its name
// and returns an exit status; on kExitUsage main prints the usage text, so the commands need not.
// Requested help goes to standard output with status 0, while wrong usage goes to standard error
// with status 2.
struct Command {
  const char *name;
  const char *synopsis;  // arguments and a short description, for the usage text
  int (*run)(const QStringList &args);
};

const Command kCommands[] = {
    {"build", "build LEXICON -o FILE\n      compile a text lexicon into a system dictionary",
     run_build},
    {"info", "info FILE\n      section counts, file size and validation of a system dictionary",
     run_info},
    {"lookup",
     "lookup FILE LETTERS\n      lemmas and scores for a spelling string such as zhong'guo or zh'g",
     run_lookup},
    {"pairs",
     "pairs COUNTS --sys-dict FILE -o FILE [--discount D] [--min-count N] [--min-gain G]\n"
     "      [--backoff-weight W] [--pair-weight P] [--hanzi-counts FILE]\n"
     "      [--hanzi-discount DH] [--hanzi-weight PH]\n"
     "      build the pair model of a system dictionary from lemma pair counts and, for\n"
     "      unseen pairs, adjacent hanzi counts (D and DH below 1, N at least 1, W at\n"
     "      least 0, P and PH from 0 to 1)",
     run_pairs},
    {"user", kUserSynopsis, run_user},
};

// Despite its name, err is whichever stream main passes, standard output for --help.
void print_usage(QTextStream &err) {
  err << "usage: morvane-dict COMMAND ARGUMENTS\ncommands:\n";
  // A synopsis brings its own line breaks and indents. One with several forms repeats the program
  // name for all but the first, which gets it here.
  for (const Command &command : kCommands)
    err << "  morvane-dict " << command.synopsis << "\n";
  err << "exit status: 0 success, 1 failure, 2 bad arguments\n";
  err.flush();
}

}  // namespace

int main(int argc, char *argv[]) {
  QCoreApplication app(argc, argv);
  // Paths keep their bytes, UTF-8 or not.
  QStringList args;
  for (int i = 1; i < argc; ++i)
    args.append(ime_pinyin::path_from_bytes(argv[i]));
  if (args.isEmpty()) {
    print_usage(standard_error());
    return kExitUsage;
  }
  // Removes the name, so that args holds only the command's own arguments.
  const QString name = args.takeFirst();
  for (const Command &command : kCommands) {
    if (name == QLatin1String(command.name)) {
      const int status = command.run(args);
      if (status == kExitUsage)
        print_usage(standard_error());
      return status;
    }
  }
  if (name == QLatin1String("--help") || name == QLatin1String("-h")) {
    print_usage(standard_output());
    return kExitOk;
  }
  standard_error() << "morvane-dict: unknown command '" << name << "'\n";
  print_usage(standard_error());
  return kExitUsage;
}
