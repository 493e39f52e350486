// SPDX-License-Identifier: MIT
// morvane: the command-line host of the engine, using only its exported interface.
#include <morvane/morvane.h>
#include <morvane/morvaneconfig.h>

#include <QCoreApplication>
#include <QTextStream>

#include "repl.h"
#include "searchcommand.h"

namespace {

// Picks the command from the first argument and hands the remaining ones to its run function,
// whose result becomes the exit status. Version and help are answered here on standard output with
// status 0; a missing or unknown command gets the usage text on standard error with status 2.
QString usage() {
  return QStringLiteral(
      "Usage: morvane COMMAND [options]\n"
      "\n"
      "Turns pinyin letters into Chinese candidates.\n"
      "\n"
      "Commands:\n"
      "  search LETTERS...    print the candidates of each query (--batch FILE for many)\n"
      "  repl                 type letters and pick candidates in a candidate window\n"
      "\n"
      "Options:\n"
      "  -h, --help           print this help (morvane COMMAND --help: a command's options)\n"
      "  --version            print the version\n"
      "\n"
      "The bundled system dictionary is used unless --sys-dict names another; the\n"
      "user dictionary is $XDG_DATA_HOME/morvane/user.dict (or\n"
      "~/.local/share/morvane/user.dict) unless --user-dict names another.\n");
}

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  // Paths keep their bytes, UTF-8 or not.
  QStringList arguments;
  // Starts at 1 to leave out the program name, and reads argv itself because
  // QCoreApplication::arguments() would give text already decoded.
  for (int i = 1; i < argc; ++i)
    arguments.append(Morvane::PathFromBytes(argv[i]));
  // takeFirst needs a non-empty list, hence the test. It also removes the command: for "search ni
  // hao", arguments keeps only ni and hao.
  const QString command = arguments.isEmpty() ? QString() : arguments.takeFirst();
  if (command == QLatin1String("search"))
    return run_search_command(arguments);
  if (command == QLatin1String("repl"))
    return run_repl_command(arguments);
  if (command == QLatin1String("--version")) {
    QTextStream(stdout) << "morvane " << MORVANE_VERSION << '\n';
    return 0;
  }
  if (command == QLatin1String("-h") || command == QLatin1String("--help")) {
    QTextStream(stdout) << usage();
    return 0;
  }
  // Without a command there is no name to report, so the usage text stands alone.
  QTextStream(stderr) << (command.isEmpty()
                              ? QString()
                              : QStringLiteral("morvane: unknown command %1\n\n").arg(command))
                      << usage();
  return 2;
}
