// SPDX-License-Identifier: MIT
// Typing effort of a simulated user, through the typing calls.
//
// For each phrase of a set (letters<TAB>hanzi<TAB>...), the user types the
// letters, then composes the hanzi with the fewest picks: the first
// candidate when it begins what is still needed, else the longest
// candidate of the first pages that does; when none does, the phrase is
// not composable and is cancelled. A pick that covers every letter commits,
// and the engine learns from it. The set is typed twice (before and after
// learning), and the first candidates of another set are read before and
// after, to show what learning does to text it did not see.
//
//   typing_sim --sys-dict FILE [--pages N] [--page-size N] SET.tsv [OTHER.tsv]
//
// A fresh user dictionary is made in a temporary folder for each run.
#include <morvane/morvane.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <vector>

namespace {

struct Phrase {
  QString letters;
  QString hanzi;
};

// The figures of one pass over a set.
struct PassFigures {
  int phrases = 0;
  int first_right = 0;  // the whole phrase was the first candidate
  int picks = 0;        // over the composed phrases
  int pages = 0;        // pages looked at, over the composed phrases
  int failed = 0;       // phrases that could not be composed
};

bool read_set(const QString &path, std::vector<Phrase> *phrases, QString *error) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
    *error = QStringLiteral("cannot read %1").arg(path);
    return false;
  }
  while (!file.atEnd()) {
    const QStringList fields = QString::fromUtf8(file.readLine()).trimmed().split('\t');
    if (fields.size() >= 2 && !fields.at(0).isEmpty())
      phrases->push_back({fields.at(0), fields.at(1)});
  }
  return true;
}

class SimulatedUser {
 public:
  SimulatedUser(int pages, int page_size) : pages_(pages), page_size_(page_size) {}

  // Composes one phrase; false when it cannot be composed.
  bool compose(const Phrase &phrase, PassFigures *figures) {
    Morvane::CompositionOutArg out;
    Morvane::Error err;
    Morvane::ComposeInArg in = request(0);
    Morvane::CancelComposition(in, out, err);
    in.spelling = phrase.letters;
    if (!Morvane::SetOpenSpelling(in, out, err))
      return false;
    if (!out.page.candidates.isEmpty() && out.page.candidates.first() == phrase.hanzi)
      ++figures->first_right;
    int picks = 0;
    int pages = 0;
    while (out.committedText.isEmpty()) {
      const QString needed = phrase.hanzi.mid(out.fixedText.size());
      int pages_seen = 0;
      const int index = choose(needed, out.page, &pages_seen);
      pages += pages_seen;
      if (index < 0)
        break;
      Morvane::ComposeInArg pick = request(0);
      pick.candIndex = index;
      if (!Morvane::PickCandidate(pick, out, err))
        break;
      ++picks;
    }
    if (out.committedText != phrase.hanzi) {
      Morvane::CancelComposition(request(0), out, err);
      return false;
    }
    figures->picks += picks;
    figures->pages += pages;
    return true;
  }

  // True when the first candidate of the letters is the phrase; nothing is learned.
  bool first_is_right(const Phrase &phrase) const {
    Morvane::SearchInArg in;
    in.imeType = 1;
    in.pageCandsSize = page_size_;
    in.spelling = phrase.letters;
    Morvane::SearchOutArg out;
    Morvane::Error err;
    return Morvane::SearchByPinyin(in, out, err) && !out.candidates.isEmpty() &&
           out.candidates.first() == phrase.hanzi;
  }

 private:
  Morvane::ComposeInArg request(int page_index) const {
    Morvane::ComposeInArg in;
    in.imeType = 1;
    in.pageCandsSize = page_size_;
    in.pageIndex = page_index;
    return in;
  }

  // The index of the candidate to pick, or -1; *pages_seen counts the pages
  // looked at: one when the first candidate does, else up to the page of
  // the longest that does (all of them when none does).
  int choose(const QString &needed, const Morvane::SearchOutArg &first_page,
             int *pages_seen) const {
    *pages_seen = 1;
    if (first_page.candidates.isEmpty())
      return -1;
    if (needed.startsWith(first_page.candidates.first()))
      return 0;
    int best = -1;
    int best_length = 0;
    for (int page = 0; page < pages_ && page < first_page.totalPagesSize; ++page) {
      Morvane::CompositionOutArg out;
      Morvane::Error err;
      if (page > 0 && !Morvane::GetComposition(request(page), out, err))
        break;
      const QStringList &texts = page == 0 ? first_page.candidates : out.page.candidates;
      for (int k = 0; k < texts.size(); ++k) {
        if (texts.at(k).size() > best_length && needed.startsWith(texts.at(k))) {
          best = page * page_size_ + k;
          best_length = texts.at(k).size();
        }
      }
    }
    *pages_seen = best < 0 ? std::min(pages_, first_page.totalPagesSize) : best / page_size_ + 1;
    return best;
  }

  int pages_;
  int page_size_;
};

PassFigures type_set(SimulatedUser *user, const std::vector<Phrase> &set) {
  PassFigures figures;
  for (const Phrase &phrase : set) {
    ++figures.phrases;
    if (!user->compose(phrase, &figures))
      ++figures.failed;
  }
  return figures;
}

int count_first_right(const SimulatedUser &user, const std::vector<Phrase> &set) {
  int right = 0;
  for (const Phrase &phrase : set)
    right += user.first_is_right(phrase) ? 1 : 0;
  return right;
}

QString percent(int part, int whole) {
  return QString::number(whole == 0 ? 0.0 : 100.0 * part / whole, 'f', 2);
}

void print_pass(QTextStream &out, const char *name, const PassFigures &f) {
  const int composed = f.phrases - f.failed;
  out << name << ": first candidate right " << percent(f.first_right, f.phrases) << "% ("
      << f.first_right << "/" << f.phrases << "; " << percent(f.first_right, composed)
      << "% of the composable), picks/phrase "
      << QString::number(composed == 0 ? 0.0 : double(f.picks) / composed, 'f', 3)
      << ", pages/phrase "
      << QString::number(composed == 0 ? 0.0 : double(f.pages) / composed, 'f', 3)
      << ", not composable " << f.failed << "\n";
}

}  // namespace

int main(int argc, char *argv[]) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.addHelpOption();
  parser.addOption(
      {QStringLiteral("sys-dict"), QStringLiteral("System dictionary."), QStringLiteral("FILE")});
  parser.addOption({QStringLiteral("pages"), QStringLiteral("Pages a user looks at (5)."),
                    QStringLiteral("N"), QStringLiteral("5")});
  parser.addOption({QStringLiteral("page-size"), QStringLiteral("Candidates per page (10)."),
                    QStringLiteral("N"), QStringLiteral("10")});
  parser.addPositionalArgument(QStringLiteral("set"), QStringLiteral("The set to type."));
  parser.addPositionalArgument(QStringLiteral("other"), QStringLiteral("A set not typed."));
  parser.process(app);
  QTextStream out(stdout);
  QTextStream err(stderr);
  out.setCodec("UTF-8");
  const QStringList sets = parser.positionalArguments();
  const int pages = parser.value(QStringLiteral("pages")).toInt();
  const int page_size = parser.value(QStringLiteral("page-size")).toInt();
  if (sets.isEmpty() || sets.size() > 2 || !parser.isSet(QStringLiteral("sys-dict")) || pages < 1 ||
      page_size < 1) {
    err << parser.helpText();
    return 2;
  }
  std::vector<Phrase> set;
  std::vector<Phrase> other;
  QString error;
  if (!read_set(sets.at(0), &set, &error) ||
      (sets.size() == 2 && !read_set(sets.at(1), &other, &error))) {
    err << error << "\n";
    return 1;
  }

  QTemporaryDir dir;
  Morvane::InitArg init;
  init.enablePinyin = true;
  init.sysDictPath = parser.value(QStringLiteral("sys-dict"));
  init.usrDictPath = dir.filePath(QStringLiteral("user.dict"));
  Morvane::Error init_err;
  if (!dir.isValid() || !Morvane::Initialize(init, init_err)) {
    err << "cannot open the engine: " << init_err.getMsg() << "\n";
    return 1;
  }
  SimulatedUser user(pages, page_size);
  const int set_before = count_first_right(user, set);
  const int other_before = count_first_right(user, other);
  out << "before learning: first candidate right " << percent(set_before, set.size()) << "% ("
      << set_before << "/" << set.size() << ")\n";
  print_pass(out, "first pass (learning as it goes)", type_set(&user, set));
  print_pass(out, "second pass (after learning)", type_set(&user, set));
  if (!other.empty()) {
    const int other_after = count_first_right(user, other);
    out << "other set first candidate right: before " << percent(other_before, other.size())
        << "%, after " << percent(other_after, other.size()) << "% (" << other_before << " -> "
        << other_after << " of " << other.size() << ")\n";
  }
  Morvane::Destroy();
  return 0;
}
