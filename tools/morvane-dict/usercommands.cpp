// SPDX-License-Identifier: MIT
#include "usercommands.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "commands.h"
#include "console.h"
#include "dicttrie.h"
#include "pathbytes.h"
#include "querylines.h"
#include "spellingtrie.h"
#include "systemdict.h"
#include "toolpaths.h"
#include "userdict.h"

// Lists and changes a user dictionary. run_user splits the arguments and runs one UserSession,
// which loads the system dictionary for its spelling table, opens the user dictionary, carries out
// the command and closes it. For add, remove and import, ReadingChecker first turns text and
// pinyin into spelling ids. A command's own status counts only if closing succeeds, since that is
// when changes are written. The later forms in this text carry the program name because
// print_usage puts it before the first one only.
const char *const kUserSynopsis =
    "user [--sys-dict FILE] USERDICT list\n"
    "      lemmas of a user dictionary: text, pinyin, frequency, week of last use\n"
    "      (the date of its first day) and whether the lemma is active or removed\n"
    "  morvane-dict user [--sys-dict FILE] USERDICT add TEXT PINYIN [--freq N]\n"
    "      adds a lemma, or sets its frequency (1 to 65535, default 1); PINYIN such as\n"
    "      ni'hao or \"ni hao\", one syllable per hanzi, v for u-umlaut\n"
    "  morvane-dict user [--sys-dict FILE] USERDICT remove TEXT PINYIN\n"
    "      marks a lemma removed\n"
    "  morvane-dict user [--sys-dict FILE] USERDICT import FILE\n"
    "      adds the lemmas of a UTF-8 text file, one a line: TEXT PINYIN [FREQUENCY];\n"
    "      bad lines are reported with their number, the others are kept";

namespace {

using ime_pinyin::char16;
using ime_pinyin::DictTrie;
using ime_pinyin::kMaxLemmaLen;
using ime_pinyin::LemmaIdType;
using ime_pinyin::UserDict;

// Passed when no frequency is given, also for a lemma that the dictionary already holds.
constexpr uint16_t kDefaultFrequency = 1;
// More than the single-hanzi lemmas of any one syllable.
constexpr size_t kMaxReadingItems = 65536;

// The arguments once sorted by parse_arguments. An empty system_dict means that the default
// dictionary is used.
struct UserArguments {
  QString system_dict;
  QString user_dict;
  QString command;
  QStringList operands;
  QString frequency;  // empty when not given
};

// Takes the options out and splits the rest; false when the arguments do not fit.
bool parse_arguments(QStringList args, UserArguments *parsed) {
  // The options may stand anywhere. They are cut out with their values before positions count, so
  // "DICT add TEXT PINYIN --freq 5" leaves four arguments.
  for (const QString &option : {QStringLiteral("--sys-dict"), QStringLiteral("--freq")}) {
    const int at = args.indexOf(option);
    if (at < 0)
      continue;
    if (at + 1 >= args.size())
      return false;
    (option == QLatin1String("--freq") ? parsed->frequency : parsed->system_dict) = args[at + 1];
    args.erase(args.begin() + at, args.begin() + at + 2);
  }
  if (args.size() < 2)
    return false;
  parsed->user_dict = args.takeFirst();
  parsed->command = args.takeFirst();
  parsed->operands = args;
  const int count = parsed->operands.size();
  // --freq belongs to add alone; with another command it is a usage error. An unknown command
  // falls through to the last test and fails there.
  if (parsed->command == QLatin1String("list"))
    return count == 0 && parsed->frequency.isEmpty();
  if (parsed->command == QLatin1String("import"))
    return count == 1 && parsed->frequency.isEmpty();
  // Two or more operands, because the syllables may come as separate arguments.
  if (parsed->command == QLatin1String("remove"))
    return count >= 2 && parsed->frequency.isEmpty();
  return parsed->command == QLatin1String("add") && count >= 2;
}

bool parse_frequency(const QString &text, uint16_t *frequency) {
  bool ok = false;
  const uint value = text.toUInt(&ok);
  // The range is tested before the value is narrowed, as 65537 would otherwise turn into 1. A
  // refused text leaves *frequency as it was.
  if (!ok || value < 1 || value > ime_pinyin::kUserDictMaxFreq)
    return false;
  *frequency = static_cast<uint16_t>(value);
  return true;
}

// A lemma as the commands handle it: its text and one full spelling id per unit.
struct Lemma {
  QString text;
  std::vector<uint16_t> splids;

  // Points into text, so the pointer holds only while the lemma exists and its text is unchanged.
  const char16 *units() const { return reinterpret_cast<const char16 *>(text.utf16()); }
  // Counts the spelling ids; this equals the number of text units once make_lemma has returned
  // true.
  uint16_t length() const { return static_cast<uint16_t>(splids.size()); }
};

// Turns text and pinyin into a lemma, checked against the loaded system
// dictionary: its spelling table and its single-hanzi readings.
class ReadingChecker {
 public:
  // The spelling table must be loaded by now, because it is copied into the hash here. The
  // dictionary is borrowed and must outlive the checker.
  explicit ReadingChecker(DictTrie *system) : system_(system) {
    ime_pinyin::SpellingTrie &trie = ime_pinyin::SpellingTrie::instance();
    for (uint32_t i = 0; i < trie.spelling_count(); ++i) {
      const auto id = static_cast<uint16_t>(ime_pinyin::kFullSplIdStart + i);
      // Lower-casing lets zhuang find the table's ZhUANG. Ids follow the table order, so the third
      // spelling (i = 2) gets kFullSplIdStart + 2.
      ids_by_syllable_.insert(QString::fromLatin1(trie.spelling_str(id)).toLower(), id);
    }
  }

  // False with *problem set when the pinyin does not fit the text. With
  // known_readings, every hanzi must be read so in the system dictionary.
  bool make_lemma(const QString &text, const QString &pinyin, bool known_readings, Lemma *lemma,
                  QString *problem) {
    // Lower-casing comes first, so that one replacement handles both cases of u-umlaut.
    // Apostrophes and spaces separate alike, and doubled ones leave no empty syllable: NI'hao and
    // "ni  hao" both give ni and hao.
    const QStringList syllables =
        pinyin.toLower()
            .replace(QChar(0x00FC), QLatin1Char('v'))
            .split(QRegularExpression(QStringLiteral("['\\s]+")), Qt::SkipEmptyParts);
    if (text.isEmpty() || text.size() > static_cast<int>(kMaxLemmaLen)) {
      *problem = QStringLiteral("a lemma has 1 to %1 hanzi, '%2' has %3")
                     .arg(kMaxLemmaLen)
                     .arg(text)
                     .arg(text.size());
      return false;
    }
    // Keeps one spelling id per text unit; length() and the engine calls, which get one length for
    // both arrays, rely on it.
    if (syllables.size() != text.size()) {
      *problem = QStringLiteral("'%1' has %2 hanzi but '%3' has %4 syllable(s)")
                     .arg(text)
                     .arg(text.size())
                     .arg(pinyin)
                     .arg(syllables.size());
      return false;
    }
    lemma->text = text;
    // Makes a used lemma fit for another call. A failure further down leaves it partly filled, so
    // callers may use it only after true.
    lemma->splids.clear();
    for (int i = 0; i < syllables.size(); ++i) {
      // Full ids start at kFullSplIdStart, so 0 is free to mean that the syllable is unknown.
      const uint16_t id = ids_by_syllable_.value(syllables[i], 0);
      if (id == 0) {
        *problem = QStringLiteral("'%1' is not a syllable of the spelling table").arg(syllables[i]);
        return false;
      }
      // add and import ask for known readings. remove does not, so a lemma stored with a reading
      // that the system dictionary lacks can still be removed.
      if (known_readings && !has_reading(text[i], id)) {
        *problem = QStringLiteral("the system dictionary does not read '%1' as '%2'")
                       .arg(text[i])
                       .arg(syllables[i]);
        return false;
      }
      lemma->splids.push_back(id);
    }
    return true;
  }

 private:
  // Fetches the lemmas of the one syllable and looks for one whose whole text is this hanzi.
  bool has_reading(QChar hanzi, uint16_t splid) {
    // The buffer is a member, so it is allocated once and reused; an import calls this for hanzi
    // after hanzi.
    items_.resize(kMaxReadingItems);
    const size_t found = system_->lookup_lemmas(&splid, 1, items_.data(), items_.size());
    return std::any_of(
        items_.begin(), items_.begin() + found, [&](const ime_pinyin::LpiItem &item) {
          char16 unit[2] = {};
          return system_->lemma_string(item.id, unit, 2) == 1 && unit[0] == hanzi.unicode();
        });
  }

  DictTrie *system_;
  QHash<QString, uint16_t> ids_by_syllable_;
  std::vector<ime_pinyin::LpiItem> items_;
};

// Joins with the apostrophe that make_lemma splits at, so a printed reading such as ni'hao can be
// given back to add or remove.
QString pinyin_of(const uint16_t *splids, uint16_t length) {
  QStringList syllables;
  for (uint16_t i = 0; i < length; ++i)
    syllables << QString::fromLatin1(ime_pinyin::SpellingTrie::instance().spelling_str(splids[i]))
                     .toLower();
  return syllables.join(QLatin1Char('\''));
}

// The first day of a week of use, as yyyy-MM-dd.
QString week_start(uint16_t week) {
  // Widened before the multiplication, since the seconds of 65535 weeks do not fit in 32 bits.
  const qint64 seconds =
      ime_pinyin::kUserDictEpoch + qint64{week} * ime_pinyin::kUserDictWeekSeconds;
  return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).date().toString(Qt::ISODate);
}

// One run of a user command: the system dictionary for the spelling table and
// the user dictionary being read or changed.
class UserSession {
 public:
  explicit UserSession(const UserArguments &args) : args_(args) {}

  int run() {
    QTextStream &err = standard_error();
    const QString system_path =
        args_.system_dict.isEmpty() ? default_system_dict() : args_.system_dict;
    // Needed by list as well: pinyin_of takes its syllables from the spelling table.
    if (!open_system_dict(system_path, &system_))
      return kExitFailure;
    const bool changes =
        args_.command == QLatin1String("add") || args_.command == QLatin1String("import");
    // A missing file is accepted only for add and import, which may begin a new dictionary. For
    // list and remove it is reported, which catches a mistyped path.
    if (!changes && ::access(user_path().constData(), F_OK) != 0) {
      err << "morvane-dict: " << args_.user_dict << " does not exist\n";
      return kExitFailure;
    }
    if (!open_user_dict())
      return kExitFailure;

    ReadingChecker checker(&system_);
    int status = kExitOk;
    if (args_.command == QLatin1String("list"))
      status = list();
    else if (args_.command == QLatin1String("add"))
      status = add(&checker);
    else if (args_.command == QLatin1String("remove"))
      status = remove(&checker);
    else
      status = import(&checker);
    // Closes after a failed command too: an import with rejected lines may have added others, and
    // those must still be written.
    return close_user_dict() ? status : kExitFailure;
  }

 private:
  // Returns a new array, so a pointer from constData() holds only to the end of the full
  // expression that uses it.
  QByteArray user_path() const { return ime_pinyin::path_to_bytes(args_.user_dict); }

  // Opens the user dictionary, telling what was wrong with the file and what
  // was done about it. A listing only reads: it changes no file.
  bool open_user_dict() {
    const bool opened =
        args_.command == QLatin1String("list")
            ? user_.open_for_reading(user_path().constData(), ime_pinyin::kUserDictIdStart)
            : user_.open_dict(user_path().constData(), ime_pinyin::kUserDictIdStart,
                              ime_pinyin::kUserDictIdEnd);
    // Printed whether or not the dictionary opened, since a report can also come with success.
    if (!user_.open_report().empty())
      standard_error() << "morvane-dict: " << args_.user_dict << " "
                       << QString::fromStdString(user_.open_report()) << "\n";
    if (!opened)
      standard_error() << "morvane-dict: cannot open the user dictionary " << args_.user_dict
                       << "\n";
    return opened;
  }

  // Writes the changes back and reads the file again to see that they arrived.
  bool close_user_dict() {
    // State and trailer are noted before close_dict(), to be compared with what is read back.
    const bool changed = user_.state() > ime_pinyin::kUserDictClean;
    const ime_pinyin::UserDictTrailer expected = user_.trailer();
    user_.close_dict();
    // Without changes there is nothing to compare, and the file is not opened again.
    if (!changed)
      return true;
    UserDict written;
    // A second UserDict reads the file afresh, so the counts come from the file and not from
    // memory. The trailer is looked at only once the opening has succeeded.
    const bool arrived = written.open_dict(user_path().constData(), ime_pinyin::kUserDictIdStart,
                                           ime_pinyin::kUserDictIdEnd) &&
                         written.trailer().record_count == expected.record_count &&
                         written.trailer().record_bytes == expected.record_bytes &&
                         written.trailer().removed_count == expected.removed_count &&
                         written.trailer().total_freq == expected.total_freq;
    if (!arrived)
      standard_error() << "morvane-dict: the changes could not be written to " << args_.user_dict
                       << "\n";
    return arrived;
  }

  int list() {
    std::vector<ime_pinyin::UserDictEntry> entries;
    ime_pinyin::UserDictEntry entry = {};
    // entry_at returns false past the last position, which ends the loop.
    for (uint32_t position = 0; user_.entry_at(position, &entry); ++position)
      entries.push_back(entry);
    // In the order the lemmas were added.
    std::sort(entries.begin(), entries.end(),
              [](const auto &a, const auto &b) { return a.offset < b.offset; });
    QTextStream &out = standard_output();
    for (const ime_pinyin::UserDictEntry &lemma : entries) {
      char16 text[kMaxLemmaLen + 1];
      // This length serves for the spelling ids as well, as a lemma has one id per unit.
      const uint16_t length = user_.lemma_string(lemma.id, text, kMaxLemmaLen + 1);
      uint16_t splids[kMaxLemmaLen];
      user_.lemma_spelling_ids(lemma.id, splids, kMaxLemmaLen, false);
      out << QString::fromUtf16(text, length) << '\t' << pinyin_of(splids, length) << '\t'
          << lemma.frequency << '\t' << week_start(lemma.week) << '\t'
          << (lemma.removed ? "removed" : "active") << '\n';
    }
    return kExitOk;
  }

  int add(ReadingChecker *checker) {
    uint16_t frequency = kDefaultFrequency;
    // Checked before the lemma, so a bad --freq ends the command with nothing added. The default
    // is overwritten only by a number that fits.
    if (!args_.frequency.isEmpty() && !parse_frequency(args_.frequency, &frequency))
      return fail(QStringLiteral("the frequency must be a number from 1 to 65535"));
    Lemma lemma;
    QString problem;
    // make_lemma splits at the spaces again, so ni hao as two arguments equals ni'hao as one.
    const QString pinyin = args_.operands.mid(1).join(QLatin1Char(' '));
    // add_lemma runs only on a lemma that passed the check; whichever step fails has set problem
    // for the message.
    const bool added = checker->make_lemma(args_.operands[0], pinyin, true, &lemma, &problem) &&
                       add_lemma(lemma, frequency, &problem);
    return added ? kExitOk : fail(problem);
  }

  // Adds or updates one lemma and says which; false with *problem set when the
  // dictionary's limits are reached.
  bool add_lemma(const Lemma &lemma, uint16_t frequency, QString *problem) {
    // Looked up before adding, as afterwards the lemma would be found in either case. The result
    // only chooses between "updated" and "added".
    const bool known = user_.find_lemma_id(lemma.units(), lemma.splids.data(), lemma.length()) != 0;
    if (user_.add_lemma(lemma.units(), lemma.splids.data(), lemma.length(), frequency) == 0) {
      *problem = QStringLiteral("'%1' could not be added: the dictionary is full").arg(lemma.text);
      return false;
    }
    standard_output() << (known ? "updated " : "added ") << lemma.text << '\t'
                      << pinyin_of(lemma.splids.data(), lemma.length()) << '\t' << frequency
                      << '\n';
    return true;
  }

  int remove(ReadingChecker *checker) {
    Lemma lemma;
    QString problem;
    const QString pinyin = args_.operands.mid(1).join(QLatin1Char(' '));
    if (!checker->make_lemma(args_.operands[0], pinyin, false, &lemma, &problem))
      return fail(problem);
    const LemmaIdType id = user_.find_lemma_id(lemma.units(), lemma.splids.data(), lemma.length());
    // The id 0 means not found and is not passed on. A lemma that remove_lemma refuses gets the
    // same message.
    if (id == 0 || !user_.remove_lemma(id))
      return fail(
          QStringLiteral("'%1' (%2) is not in %3").arg(lemma.text, pinyin, args_.user_dict));
    standard_output() << "removed " << lemma.text << '\t'
                      << pinyin_of(lemma.splids.data(), lemma.length()) << '\n';
    return kExitOk;
  }

  int import(ReadingChecker *checker) {
    QFile file(args_.operands[0]);
    if (!file.open(QIODevice::ReadOnly))
      return fail(QStringLiteral("cannot read %1").arg(args_.operands[0]));
    int line_number = 0;
    int imported = 0;
    int rejected = 0;
    while (!file.atEnd()) {
      // Counts blank and comment lines too, so that the number in a message is the line's place in
      // the file.
      ++line_number;
      QString line;
      QString problem = line_problem(file.readLine(), &line);
      // Blank lines and lines starting with # count as neither imported nor rejected.
      if (problem.isEmpty() && (line.isEmpty() || line.startsWith(QLatin1Char('#'))))
        continue;
      // A line that already has a problem skips import_line and is rejected with that problem.
      if (problem.isEmpty() && import_line(checker, line, &problem)) {
        ++imported;
      } else {
        ++rejected;
        standard_error() << args_.operands[0] << ":" << line_number << ": " << problem << "\n";
      }
    }
    standard_output() << "imported " << imported << " lemmas, rejected " << rejected << " lines\n";
    // One bad line makes the command fail although the good ones are kept: 9 imported and 1
    // rejected give status 1.
    return rejected == 0 ? kExitOk : kExitFailure;
  }

  // TEXT PINYIN [FREQUENCY], PINYIN in one or more fields.
  bool import_line(ReadingChecker *checker, const QString &line, QString *problem) {
    QStringList fields = line.split(QRegularExpression(QStringLiteral("\\s+")));
    uint16_t frequency = kDefaultFrequency;
    // Syllables do not begin with a digit, so a last field that does is the frequency: TEXT ni hao
    // 12 has the pinyin "ni hao" and frequency 12. A field such as 12x is thus a bad frequency and
    // not an unknown syllable. Three fields are required so that text and pinyin remain.
    if (fields.size() >= 3 && fields.last().at(0).isDigit()) {
      if (!parse_frequency(fields.takeLast(), &frequency)) {
        *problem = QStringLiteral("the frequency must be a number from 1 to 65535");
        return false;
      }
    }
    if (fields.size() < 2) {
      *problem = QStringLiteral("expected TEXT PINYIN [FREQUENCY]");
      return false;
    }
    // Taking the text out leaves only the pinyin fields to be joined.
    const QString text = fields.takeFirst();
    Lemma lemma;
    return checker->make_lemma(text, fields.join(QLatin1Char(' ')), true, &lemma, problem) &&
           add_lemma(lemma, frequency, problem);
  }

  // Returns the status along with printing, so that a command can report and stop in one
  // statement.
  int fail(const QString &problem) {
    standard_error() << "morvane-dict: " << problem << "\n";
    return kExitFailure;
  }

  const UserArguments args_;
  DictTrie system_;
  UserDict user_;
};

}  // namespace

int run_user(const QStringList &args) {
  UserArguments parsed;
  if (!parse_arguments(args, &parsed))
    return kExitUsage;
  try {
    // The session is made inside the try block, so a std::string thrown while opening or during a
    // command ends as a message and status 1.
    UserSession session(parsed);
    return session.run();
  } catch (const std::string &failure) {
    standard_error() << "morvane-dict: " << QString::fromStdString(failure) << "\n";
    return kExitFailure;
  }
}
