// SPDX-License-Identifier: MIT
// Hundreds of thousands of searches of random letters with random page
// arguments on the bundled dictionary, through the exported interface, each
// followed by a random typing call (picks, undos, commits that learn), with
// the engine closed and opened again every so often and the user dictionary
// changed in between by the user-dictionary tool, run as a process of its own
// (morvane-dict user import and remove). Every result must keep the
// interface's promises; at the end the user dictionary file validates and
// holds exactly the words that were added and not removed.
// Run in the sanitizer build, it also shows that nothing leaks.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdlib>
#include <map>
#include <random>
#include <vector>

#include "dicttrie.h"
#include "morvane/morvane.h"
#include "searchcheck.h"
#include "spellingtrie.h"
#include "testpaths.h"
#include "toolrun.h"
#include "userdict.h"
#include "userfilecheck.h"

namespace {

using ime_pinyin::char16;
using ime_pinyin::DictTrie;
using ime_pinyin::kMaxLemmaLen;
using ime_pinyin::LemmaIdType;
using ime_pinyin::UserDict;

constexpr uint32_t kCycles = 20;
constexpr uint32_t kWordsAddedPerCycle = 6;
constexpr int kMaxLetters = 60;
// The sanitizer build runs the same mix on a tenth of the searches.
#if defined(__SANITIZE_ADDRESS__)
constexpr uint32_t kSearchDivisor = 10;
#else
constexpr uint32_t kSearchDivisor = 1;
#endif

// The number of searches: MORVANE_STRESS_SEARCHES from the environment, else
// the build's default.
uint32_t search_count() {
  const QByteArray configured = qgetenv("MORVANE_STRESS_SEARCHES");
  const uint32_t count =
      configured.isEmpty() ? MORVANE_STRESS_DEFAULT_SEARCHES : configured.toUInt();
  return count / kSearchDivisor;
}

struct Word {
  std::vector<char16> text;
  std::vector<uint16_t> splids;
};

class StressTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    user_path_ = QFile::encodeName(dir_.filePath("user.dict"));
    // The test's own system dictionary gives the spelling ids of new words.
    ASSERT_TRUE(system_.open_dict(MORVANE_BUNDLED_SYSTEM_DICT, ime_pinyin::kSysDictIdStart,
                                  ime_pinyin::kSysDictIdEnd));
  }

  void TearDown() override { Morvane::Destroy(); }

  void open_engine() {
    Morvane::InitArg arg;
    arg.enablePinyin = true;
    arg.sysDictPath = MORVANE_BUNDLED_SYSTEM_DICT;
    arg.usrDictPath = QFile::decodeName(user_path_);
    Morvane::Error err;
    ASSERT_TRUE(Morvane::Initialize(arg, err)) << err.getMsg().toStdString();
  }

  // A lemma of the system dictionary, at most max_len hanzi.
  Word system_word(uint16_t max_len) {
    std::uniform_int_distribution<LemmaIdType> pick(1, system_.lemma_num());
    for (;;) {
      const LemmaIdType id = pick(random_);
      char16 text[kMaxLemmaLen + 1];
      uint16_t splids[kMaxLemmaLen];
      const uint16_t len = system_.lemma_string(id, text, kMaxLemmaLen + 1);
      if (len > 0 && len <= max_len &&
          system_.lemma_spelling_ids(id, splids, kMaxLemmaLen, false) == len)
        return {std::vector<char16>(text, text + len), std::vector<uint16_t>(splids, splids + len)};
    }
  }

  // Two system lemmas run together: mostly words the system does not know.
  Word new_word() {
    Word word = system_word(4);
    const Word tail = system_word(static_cast<uint16_t>(kMaxLemmaLen - word.text.size()));
    word.text.insert(word.text.end(), tail.text.begin(), tail.text.end());
    word.splids.insert(word.splids.end(), tail.splids.begin(), tail.splids.end());
    return word;
  }

  static LemmaIdType find(UserDict &dict, const Word &word) {
    return dict.find_lemma_id(word.text.data(), word.splids.data(),
                              static_cast<uint16_t>(word.text.size()));
  }

  // The text and the pinyin of a word, as the tool's command line takes them.
  static QString text_of(const Word &word) {
    return QString::fromUtf16(word.text.data(), static_cast<int>(word.text.size()));
  }
  static QString pinyin_of(const Word &word) {
    QStringList syllables;
    for (const uint16_t splid : word.splids)
      syllables << QString::fromLatin1(ime_pinyin::SpellingTrie::instance().spelling_str(splid))
                       .toLower();
    return syllables.join('\'');
  }

  // Runs morvane-dict user over the bundled dictionary and the user
  // dictionary, which it changes and writes back before it ends.
  void run_tool(const QStringList &args) {
    const morvane_test::ToolRun run =
        morvane_test::run_tool(QStringLiteral(MORVANE_DICT_TOOL),
                               QStringList{"user", "--sys-dict", MORVANE_BUNDLED_SYSTEM_DICT,
                                           QFile::decodeName(user_path_)}
                                   << args);
    ASSERT_EQ(0, run.exit_code) << run.err.toStdString();
  }

  // Imports new words with the tool, then removes one of the words held.
  void change_user_dict() {
    QFile words(dir_.filePath("words.txt"));
    ASSERT_TRUE(words.open(QIODevice::WriteOnly | QIODevice::Truncate));
    for (uint32_t i = 0; i < kWordsAddedPerCycle; ++i) {
      const Word word = new_word();
      words.write(
          QStringLiteral("%1 %2 %3\n").arg(text_of(word), pinyin_of(word)).arg(1 + i).toUtf8());
      present_[word.text] = word;
    }
    words.close();
    ASSERT_NO_FATAL_FAILURE(run_tool({"import", words.fileName()}));

    auto victim = present_.begin();
    std::advance(victim, std::uniform_int_distribution<size_t>(0, present_.size() - 1)(random_));
    ASSERT_NO_FATAL_FAILURE(
        run_tool({"remove", text_of(victim->second), pinyin_of(victim->second)}));
    removed_[victim->first] = victim->second;
    present_.erase(victim);
  }

  Morvane::SearchInArg random_request() {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz'";
    std::uniform_int_distribution<int> length(0, kMaxLetters);
    std::uniform_int_distribution<int> letter(0, sizeof(kLetters) - 2);
    std::uniform_int_distribution<int> digit_odds(0, 49);
    QByteArray letters;
    for (int i = length(random_); i > 0; --i)
      letters += digit_odds(random_) == 0 ? static_cast<char>('0' + letter(random_) % 10)
                                          : kLetters[letter(random_)];
    Morvane::SearchInArg in;
    in.imeType = 1;
    in.spelling = QString::fromLatin1(letters);
    in.pageCandsSize = std::uniform_int_distribution<int>(-2, 20)(random_);
    in.pageIndex = std::uniform_int_distribution<int>(-2, 8)(random_);
    return in;
  }

  QTemporaryDir dir_;
  QByteArray user_path_;
  DictTrie system_;
  std::mt19937 random_{20261222};
  std::uniform_int_distribution<unsigned> typing_choice{0, 1000};
  std::map<std::vector<char16>, Word> present_;
  std::map<std::vector<char16>, Word> removed_;
};

TEST_F(StressTest, RandomSearchesAcrossEngineCyclesKeepPromisesAndUserWords) {
  const uint32_t searches = search_count();
  ASSERT_GT(searches, 0u);
  for (uint32_t cycle = 0; cycle < kCycles; ++cycle) {
    ASSERT_NO_FATAL_FAILURE(change_user_dict());
    ASSERT_NO_FATAL_FAILURE(open_engine());
    for (uint32_t i = cycle * searches / kCycles; i < (cycle + 1) * searches / kCycles; ++i) {
      const Morvane::SearchInArg in = random_request();
      Morvane::SearchOutArg out;
      Morvane::Error err;
      ASSERT_TRUE(Morvane::SearchByPinyin(in, out, err))
          << in.spelling.toStdString() << ": " << err.getMsg().toStdString();
      const QString broken = morvane_fuzz::broken_search_promise(in, out);
      ASSERT_TRUE(broken.isEmpty()) << in.spelling.toStdString() << ": " << broken.toStdString();
      QString typing_broken;
      ASSERT_TRUE(
          morvane_fuzz::run_typing_step(typing_choice(random_), in.spelling, &typing_broken))
          << in.spelling.toStdString() << ": " << typing_broken.toStdString();
    }
    Morvane::Destroy();
  }

  ASSERT_TRUE(morvane_fuzz::check_user_file_frame(QFile::decodeName(user_path_), nullptr));
  UserDict dict;
  ASSERT_TRUE(dict.open_dict(user_path_.constData(), ime_pinyin::kUserDictIdStart,
                             ime_pinyin::kUserDictIdEnd));
  for (const auto &held : present_)
    EXPECT_NE(0u, find(dict, held.second));
  for (const auto &gone : removed_) {
    if (!present_.count(gone.first)) {
      EXPECT_EQ(0u, find(dict, gone.second));
    }
  }
}

}  // namespace
