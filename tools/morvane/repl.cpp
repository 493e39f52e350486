// SPDX-License-Identifier: MIT
#include "repl.h"

#include <unistd.h>

#include <QCommandLineParser>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "candidatewindow.h"
#include "enginesession.h"
#include "querylines.h"
#include "screentext.h"
#include "terminal.h"

namespace {

// Answers pinyin queries from standard input in one of two modes. On a terminal, keys pass from
// read_key() through apply_key() into a CandidateWindow, which a WindowPainter redraws after each
// key until one ends the session. Otherwise each input line is searched and answered by itself.
// run_repl_command() checks the options, opens the engine and chooses the mode, so both modes
// start with an engine that is ready.
constexpr int kUsageError = 2;
// Candidates are picked with the digits 1 to 9 and 0.
constexpr int kMaxPageSize = 10;

const QString kTextPrompt = QStringLiteral("text: ");
const QString kLettersPrompt = QStringLiteral("pinyin: ");

// "1.你好 2.你 …", the digit 0 labelling the tenth.
QString numbered_candidates(const QStringList &candidates) {
  QStringList numbered;
  // The label stays one digit: i = 8 gives 9 and i = 9 gives 10 % 10 = 0. This needs the page size
  // limit of 10, or labels would repeat.
  for (int i = 0; i < candidates.size(); ++i)
    numbered.append(QStringLiteral("%1.%2").arg((i + 1) % kMaxPageSize).arg(candidates.at(i)));
  return numbered.join(QLatin1Char(' '));
}

// "  [2/3]": the page shown and the pages in all.
QString page_marker(const Morvane::SearchOutArg &result) {
  return QStringLiteral("  [%1/%2]").arg(result.currPageIndex + 1).arg(result.totalPagesSize);
}

QString candidate_line(const CandidateWindow &window) {
  if (!window.error().isEmpty())
    return QStringLiteral("! ") + window.error();
  const Morvane::SearchOutArg &result = window.result();
  if (window.showing_predictions() && !result.candidates.isEmpty())
    return QStringLiteral("next: ") + numbered_candidates(result.candidates) + page_marker(result);
  if (!window.composing())
    return QString();
  if (result.candidates.isEmpty())
    return QStringLiteral("(no candidates)");
  return numbered_candidates(result.candidates) + page_marker(result);
}

// write() may take only part of the bytes, so the loop continues from where the last call stopped.
// When a call fails or writes nothing, the rest is dropped without a report.
void write_all(const std::string &bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (n <= 0)
      return;
    done += static_cast<size_t>(n);
  }
}

// Draws the window as three lines: the committed text, the letters and the
// numbered candidates of the page, each cut to the terminal's width so that
// nothing wraps. The cursor is left after the letters, where typing goes.
class WindowPainter {
 public:
  void draw(const CandidateWindow &window) {
    // One column stays free, because filling the last one can make a terminal wrap: a width of 80
    // gives 79.
    const int columns = terminal_columns(STDOUT_FILENO) - 1;
    // The letters and the committed text are cut at the front, so the newest end stays visible
    // next to the cursor; the candidate line is cut at its end instead, so the first choices stay.
    const QString letters_line = fit_tail(kLettersPrompt + window.letters(), columns);
    // Must come first in the frame: it counts on the cursor still being on the letters line, where
    // the previous draw left it.
    QString frame = erase();
    frame += fit_tail(kTextPrompt + window.committed(), columns) + QStringLiteral("\x1b[K\n");
    frame += letters_line + QStringLiteral("\x1b[K\n");
    frame += fit_head(candidate_line(window), columns) + QStringLiteral("\x1b[K");
    // The frame ends on the third line, so this goes up one line and back to the first column,
    // from where the cursor moves right past the letters.
    frame += QStringLiteral("\x1b[1A\r");
    // Measured in columns on the line as cut, not in characters: "pinyin: nihao" is 8 + 5 = 13, so
    // the cursor moves 13 to the right.
    const int cursor_column = display_width(letters_line);
    // Terminals take a count of 0 as 1, so a move of zero is left out.
    if (cursor_column > 0)
      frame += QStringLiteral("\x1b[%1C").arg(cursor_column);
    write_all(frame.toStdString());
    drawn_ = true;
  }

  // Replaces the window with a line that stays on the screen.
  void print_line(const QString &text) {
    write_all((erase() + text + QLatin1Char('\n')).toStdString());
    // The cursor is now below the kept line. Clearing the flag makes the next draw start there
    // instead of erasing the line just printed.
    drawn_ = false;
  }

  void clear() {
    write_all(erase().toStdString());
    drawn_ = false;
  }

  // The window drawn last is no longer where the cursor is (after a stop
  // the shell wrote under it): the next draw starts afresh there.
  void forget_window() { drawn_ = false; }

 private:
  // From the letters line, back to the start of the window and clear below.
  QString erase() const { return drawn_ ? QStringLiteral("\r\x1b[1A\x1b[J") : QString(); }

  // True while a window is on the screen with the cursor on its letters line. erase() relies on
  // this, so a method that writes to the screen must also set the flag.
  bool drawn_ = false;
};

// Applies one key; false when the key ends the session.
bool apply_key(const Key &key, CandidateWindow *window, WindowPainter *painter) {
  switch (key.kind) {
    case KeyKind::kLeave:
      return false;
    case KeyKind::kBackspace:
      window->backspace();
      break;
    case KeyKind::kPageForward:
      window->page_forward();
      break;
    case KeyKind::kPageBack:
      window->page_back();
      break;
    case KeyKind::kEnter:
      if (!window->composing())
        painter->print_line(window->take_committed());
      else
        window->commit_letters();
      break;
    case KeyKind::kCharacter:
      if (CandidateWindow::is_letter(key.ch))
        window->type_letter(key.ch);
      else if (key.ch >= '1' && key.ch <= '9')
        window->pick(key.ch - '1');
      else if (key.ch == '0')
        window->pick(kMaxPageSize - 1);
      else if (key.ch == ' ')
        window->commit_first();
      else if (key.ch == '=' || key.ch == ']')
        window->page_forward();
      else if (key.ch == '-' || key.ch == '[')
        window->page_back();
      break;
    case KeyKind::kIgnored:
      break;
    case KeyKind::kRedraw:
      painter->forget_window();
      break;
    case KeyKind::kResize:  // drawn again to the new width below
      break;
  }
  return true;
}

int run_interactive(const EngineSession &engine) {
  // Raw mode lasts until this object goes out of scope, which is after the last line has been
  // printed.
  RawTerminal terminal(STDIN_FILENO);
  if (!terminal.active())
    return 1;
  CandidateWindow window(engine);
  WindowPainter painter;
  // Drawn once before the loop, since read_key() blocks and the prompts would otherwise appear
  // only after the first key.
  painter.draw(window);
  while (apply_key(read_key(STDIN_FILENO), &window, &painter))
    painter.draw(window);
  // What was committed stays on the screen.
  if (window.committed().isEmpty())
    painter.clear();
  else
    painter.print_line(window.committed());
  return 0;
}

// Each input line is a query: "letters: 1.text 2.text ..." for page 0. The
// lines are read one at a time with their bytes, NUL bytes included; a line
// that cannot be a query is reported with its number and the run goes on.
int run_line_mode(const EngineSession &engine) {
  QTextStream out(stdout);
  QTextStream err(stderr);
  out.setCodec("UTF-8");
  err.setCodec("UTF-8");
  int status = 0;
  char *buffer = nullptr;
  size_t capacity = 0;
  ssize_t length = 0;
  for (qint64 number = 1; (length = getline(&buffer, &capacity, stdin)) > 0; ++number) {
    QByteArray line(buffer, static_cast<int>(length));
    if (line.endsWith('\n'))
      line.chop(1);
    QString letters;
    const QString problem = line_problem(line, &letters);
    if (!problem.isEmpty()) {
      err << "standard input:" << number << ": " << problem << "; the line is skipped" << Qt::endl;
      status = 1;
      continue;
    }
    Morvane::SearchOutArg result;
    QString error;
    if (!engine.search(letters, 0, &result, &error)) {
      err << letters << ": " << error << Qt::endl;
      status = 1;
      continue;
    }
    // Flushed a line at a time: a program at the other end of a pipe waits for it.
    out << letters << ": " << numbered_candidates(result.candidates) << Qt::endl;
  }
  free(buffer);
  return status;
}

}  // namespace

QString repl_help() {
  return QStringLiteral(
      "Usage: morvane repl [options]\n"
      "\n"
      "A candidate window on the terminal: every key updates the letters and the\n"
      "numbered candidates of the page at once.\n"
      "\n"
      "Keys:\n"
      "  a-z, '                type letters (' separates syllables)\n"
      "  1-9, 0                pick candidate 1 to 9, or the 10th, of the page: its\n"
      "                        text is fixed and the letters it did not cover stay\n"
      "                        open; after a commit, pick a predicted next word\n"
      "  Space                 commit the fixed text and the first candidate\n"
      "  = ] PageDown Right    next page\n"
      "  - [ PageUp Left       previous page\n"
      "  Backspace             right after a pick, undo it; else delete the last letter\n"
      "  Enter                 commit the letters as they are; with no letters,\n"
      "                        keep the committed line on the screen and start a new one\n"
      "  Escape, Ctrl-D        leave (Ctrl-C too)\n"
      "\n"
      "When standard input is not a terminal, each input line is a query and the\n"
      "numbered candidates of its first page are printed: \"letters: 1.text 2.text\".\n"
      "A line that holds a NUL byte or bytes that are not UTF-8 is reported on\n"
      "standard error with its line number and skipped; the exit status is then 1.\n"
      "\n"
      "Options:\n"
      "  -h, --help            print this help\n"
      "  --page-size N         candidates per page, 1 to 10 (default 10)\n"
      "  --sys-dict FILE       system dictionary (default: the bundled one)\n"
      "  --user-dict FILE      user dictionary, created when missing\n"
      "                        (default: $XDG_DATA_HOME/morvane/user.dict)\n"
      "  --pairs FILE          pair model (default: NAME.pairs beside NAME.dict)\n"
      "  --no-model            score each lemma alone, without the pair model\n"
      "  --debug               log each engine failure a search absorbs on stderr\n"
      "  --fuzzy PAIRS         fuzzy pairs, comma-separated (z=zh,n=l,an=ang)\n"
      "  --correct SLIPS       slip corrections, comma-separated (ign,uei,iou,uen,v)\n");
}

int run_repl_command(const QStringList &arguments) {
  QTextStream err(stderr);
  err.setCodec("UTF-8");
  QCommandLineParser parser;
  parser.addOption({{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("This help.")});
  add_engine_options(&parser);
  EngineOptions options;
  QString error;
  // QCommandLineParser takes the first entry for the program name and skips it, so a name is put
  // in front.
  if (!parser.parse(QStringList{QStringLiteral("morvane")} + arguments)) {
    error = parser.errorText();
  } else if (parser.isSet(QStringLiteral("help"))) {
    // Tested before stray arguments and option values, so --help wins over such mistakes and
    // returns 0.
    QTextStream(stdout) << repl_help();
    return 0;
  } else if (!parser.positionalArguments().isEmpty()) {
    error = QStringLiteral("unexpected argument %1").arg(parser.positionalArguments().first());
  } else if (read_engine_options(parser, &options, &error) &&
             (options.page_size < 1 || options.page_size > kMaxPageSize)) {
    // Reached only when the number could be read: 0 and 11 end here, while "x" keeps the message
    // set by read_engine_options().
    error = QStringLiteral("--page-size must be 1 to 10");
  }
  if (!error.isEmpty()) {
    err << "morvane repl: " << error << "\n\n" << repl_help();
    return kUsageError;
  }
  EngineSession engine;
  if (!engine.open(options, &error)) {
    err << error << '\n';
    return 1;
  }
  // Standard input alone decides: "morvane repl < queries" runs in line mode even when the output
  // is a terminal.
  return isatty(STDIN_FILENO) ? run_interactive(engine) : run_line_mode(engine);
}
