// SPDX-License-Identifier: MIT
// The decoder over tiny dictionaries whose lemma frequencies are all distinct,
// so that every candidate list below has exactly one correct order.
#include <gtest/gtest.h>

#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstring>
#include <string>
#include <vector>

#include "dicttrie.h"
#include "matrixsearch.h"
#include "spellingparser.h"
#include "testdict.h"
#include "testpaths.h"
#include "userdict.h"

using ime_pinyin::char16;
using ime_pinyin::DictTrie;
using ime_pinyin::MatrixSearch;
using ime_pinyin::SpellingParser;
using ime_pinyin::UserDict;

// Candidate texts in failure messages.
void PrintTo(const QString &text, std::ostream *os) {
  *os << '"' << text.toStdString() << '"';
}

namespace {

// Scores are costs: -800 ln(frequency / total frequency of the lexicon); the
// filler 的 brings that total to 100000000, the total that user scores are
// weighed against. Two-spelling lemmas of zhong guo: 中国 7922, 终过 11052,
// 种果 11136; singles of zhong: 中 8332, 钟 8656, 种 9210. A user lemma of
// count c scores about 11232 - 800 ln c.
const QByteArray kLexicon =
    "中国 5000 zhong guo\n"
    "终过 100 zhong guo\n"
    "种果 90 zhong guo\n"
    "中 3000 zhong\n"
    "钟 2000 zhong\n"
    "种 1000 zhong\n"
    "国 4000 guo\n"
    "果 2500 guo\n"
    "锅 800 guo\n"
    "西安 900 xi an\n"
    "西 1200 xi\n"
    "先 2200 xian\n"
    "安 600 an\n"
    "主 1500 zhu\n"
    "装 700 zhuang\n"
    "的 99974410 de\n";

// One lemma a user has added, with its count.
struct UserLemma {
  QString text;
  std::vector<const char *> syllables;
  uint16_t count;
};

QString text_of(const char16 *units) {
  return nullptr == units ? QStringLiteral("<null>") : QString::fromUtf16(units);
}

class MatrixSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    user_path_ = dir_.filePath("user.dict").toUtf8();
  }

  // Builds the system dictionary, adds the user lemmas to a fresh user
  // dictionary, and opens the decoder over both.
  void open(const QByteArray &lexicon, const std::vector<UserLemma> &user_lemmas = {}) {
    sys_path_ = morvane_test::write_test_dict(dir_.path(), lexicon).toUtf8();
    ASSERT_FALSE(sys_path_.isEmpty());
    if (!user_lemmas.empty())
      write_user_dict(user_lemmas);
    ASSERT_TRUE(ms_.init(sys_path_.constData(), user_path_.constData()));
  }

  void write_user_dict(const std::vector<UserLemma> &user_lemmas) {
    // The spelling ids of the user lemmas come from the system dictionary's table.
    DictTrie system;
    ASSERT_TRUE(system.open_dict(sys_path_.constData(), ime_pinyin::kSysDictIdStart,
                                 ime_pinyin::kSysDictIdEnd));
    SpellingParser parser;
    // A write-back is skipped when another one looks more recent than the load.
    ime_pinyin::g_user_dict_last_write = ime_pinyin::UserDictTime{0, 0};
    UserDict user;
    ASSERT_TRUE(user.open_dict(user_path_.constData(), ime_pinyin::kUserDictIdStart,
                               ime_pinyin::kUserDictIdEnd));
    for (const UserLemma &lemma : user_lemmas) {
      std::vector<uint16_t> splids;
      for (const char *syllable : lemma.syllables) {
        bool is_prefix = false;
        splids.push_back(parser.single_id(syllable, std::strlen(syllable), &is_prefix));
        ASSERT_NE(0, splids.back()) << syllable;
      }
      ASSERT_NE(0u, user.add_lemma(lemma.text.utf16(), splids.data(),
                                   static_cast<uint16_t>(splids.size()), lemma.count))
          << lemma.text.toStdString();
    }
    user.close_dict();
  }

  // Every candidate of a fresh search, the sentence first.
  QStringList search(const char *letters) {
    ms_.reset_search();
    ms_.search(letters, std::strlen(letters));
    return candidates();
  }

  QStringList candidates() {
    QStringList list;
    const uint32_t count = ms_.candidate_count();
    for (uint32_t i = 0; i < count; ++i) {
      char16 buf[64];
      list.append(text_of(ms_.get_candidate(i, buf, 64)));
    }
    return list;
  }

  std::string decoded() {
    uint32_t len = 0;
    const char *letters = ms_.decoded_letters(&len);
    return nullptr == letters ? std::string("<null>") : std::string(letters, len);
  }

  QTemporaryDir dir_;
  QByteArray sys_path_;
  QByteArray user_path_;
  MatrixSearch ms_;
};

QStringList list_of(std::initializer_list<const char *> texts) {
  QStringList list;
  for (const char *text : texts)
    list.append(QString::fromUtf8(text));
  return list;
}

// The whole candidate list of zhongguo with the user lemmas of each case:
// the sentence, then the two-spelling lemmas by score without the sentence's
// text, then the single hanzi of zhong by score; a text in both dictionaries
// is listed once, with the lower of its two scores.
struct UserCase {
  const char *name;
  std::vector<UserLemma> user;
  QStringList expected;
};

void PrintTo(const UserCase &c, std::ostream *os) {
  *os << c.name;
}

class MatrixSearchUserTest : public MatrixSearchTest,
                             public ::testing::WithParamInterface<UserCase> {};

TEST_P(MatrixSearchUserTest, ListsZhongguo) {
  open(kLexicon, GetParam().user);
  EXPECT_EQ(GetParam().expected, search("zhongguo"));
}

INSTANTIATE_TEST_SUITE_P(
    Candidates, MatrixSearchUserTest,
    ::testing::Values(
        UserCase{"SystemOnly", {}, list_of({"中国", "终过", "种果", "中", "钟", "种"})},
        // User 种果 scores about 8833, below its system copy and below 终过.
        UserCase{"UserCopyLower",
                 {{"种果", {"zhong", "guo"}, 20}},
                 list_of({"中国", "种果", "终过", "中", "钟", "种"})},
        // User 终过 scores about 11232, above 种果: the system's 11052 must stay.
        UserCase{"SystemCopyLower",
                 {{"终过", {"zhong", "guo"}, 1}},
                 list_of({"中国", "终过", "种果", "中", "钟", "种"})},
        UserCase{"SentenceInBoth",
                 {{"中国", {"zhong", "guo"}, 1}},
                 list_of({"中国", "终过", "种果", "中", "钟", "种"})},
        // A frequent user lemma wins the lattice and becomes the sentence.
        UserCase{"UserLemmaIsSentence",
                 {{"钟国", {"zhong", "guo"}, 65535}},
                 list_of({"钟国", "中国", "终过", "种果", "中", "钟", "种"})},
        UserCase{"UserSingleHanzi",
                 {{"钟", {"zhong"}, 65535}},
                 list_of({"中国", "终过", "种果", "钟", "中", "种"})}),
    [](const ::testing::TestParamInfo<UserCase> &info) { return std::string(info.param.name); });

// Letters, what search accepts, the letters decoded and the candidates.
struct DecodeCase {
  const char *name;
  const char *letters;
  uint32_t accepted;
  const char *decoded;
  QStringList expected;
};

void PrintTo(const DecodeCase &c, std::ostream *os) {
  *os << c.name;
}

class MatrixSearchDecodeTest : public MatrixSearchTest,
                               public ::testing::WithParamInterface<DecodeCase> {};

TEST_P(MatrixSearchDecodeTest, Decodes) {
  const DecodeCase &c = GetParam();
  open(kLexicon);
  ms_.reset_search();
  EXPECT_EQ(c.accepted, ms_.search(c.letters, std::strlen(c.letters)));
  EXPECT_EQ(c.decoded, decoded());
  EXPECT_EQ(c.expected, candidates());
}

INSTANTIATE_TEST_SUITE_P(
    Letters, MatrixSearchDecodeTest,
    ::testing::Values(
        // Initials stand for every spelling they begin.
        DecodeCase{"Initials", "zg", 2, "zg",
                   list_of({"中国", "终过", "种果", "中", "钟", "主", "种", "装"})},
        DecodeCase{"Separator", "xi'an", 5, "xi'an", list_of({"西安", "西"})},
        DecodeCase{"NoSeparator", "xian", 4, "xian", list_of({"先"})},
        // A path of one spelling: the singles without the sentence's copy.
        DecodeCase{"DigitStops", "zhong1guo", 5, "zhong", list_of({"中", "钟", "种"})},
        // A letter that only begins a spelling stays decoded but makes no path.
        DecodeCase{"PrefixOnly", "zhon", 4, "zhon", {}},
        DecodeCase{"LeadingSeparator", "'zhong", 0, "", {}},
        DecodeCase{"LeadingI", "ibu", 0, "", {}}, DecodeCase{"LeadingU", "uguo", 0, "", {}},
        DecodeCase{"LeadingV", "vguo", 0, "", {}}, DecodeCase{"Empty", "", 0, "", {}}),
    [](const ::testing::TestParamInfo<DecodeCase> &info) { return std::string(info.param.name); });

TEST_F(MatrixSearchTest, KeepsUndecodedLettersInTheBuffer) {
  open(kLexicon);
  ms_.reset_search();
  ASSERT_EQ(5u, ms_.search("zhong1guo", 9));
  uint32_t len = 0;
  EXPECT_STREQ("zhong1guo", ms_.decoded_letters(&len));
  EXPECT_EQ(5u, len);
}

TEST_F(MatrixSearchTest, LooksAtTheFirst39LettersOnly) {
  open("主 1500 zhu\n装 700 zhuang\n");
  const std::string letters = "zhuangzhuangzhuangzhuangzhuangzhuangzhuangzhu";  // 45 letters
  ms_.reset_search();
  EXPECT_EQ(39u, ms_.search(letters.c_str(), letters.size()));
  EXPECT_EQ(letters.substr(0, 39), decoded());
  const QStringList list = candidates();
  ASSERT_FALSE(list.isEmpty());
  EXPECT_EQ(QString::fromUtf8("装装装装装装主"), list.first());
}

TEST_F(MatrixSearchTest, CutsTheBestPathToNineSpellings) {
  open("八 300 ba\n爸 200 ba\n");
  const std::string letters = "babababababababababa";  // ten spellings
  ms_.reset_search();
  EXPECT_EQ(20u, ms_.search(letters.c_str(), letters.size()));
  uint32_t len = 0;
  EXPECT_STREQ("bababababababababa", ms_.decoded_letters(&len));
  EXPECT_EQ(18u, len);
  // The sentence of nine hanzi does not fit a lemma buffer and excludes nothing.
  EXPECT_EQ(list_of({"八八八八八八八八八", "八", "爸"}), candidates());
}

TEST_F(MatrixSearchTest, CutGoesPastRowsThatEndNoSpelling) {
  open("八 300 ba\n中 3000 zhong\n");
  // Ten spellings; the first cuts end inside zhong, where no path ends.
  const std::string letters = "bababababababababazhong";
  ms_.reset_search();
  EXPECT_EQ(23u, ms_.search(letters.c_str(), letters.size()));
  EXPECT_EQ("bababababababababa", decoded());
  EXPECT_EQ(list_of({"八八八八八八八八八", "八"}), candidates());
}

TEST_F(MatrixSearchTest, NineHanziSentenceIsNotExcluded) {
  open(
      "一二三四五六七八 10 yi er san si wu liu qi ba\n"
      "一 3000 yi\n二 2900 er\n三 2800 san\n四 2700 si\n"
      "五 2600 wu\n六 2500 liu\n七 2400 qi\n八 2300 ba\n");
  // The first group holds the lemmas of eight spellings; the sentence of nine
  // hanzi does not fit a lemma buffer and so excludes nothing.
  EXPECT_EQ(list_of({"一二三四五六七八八", "一二三四五六七八", "一"}),
            search("yiersansiwuliuqibaba"));
}

TEST_F(MatrixSearchTest, IncrementalSearchMatchesAFreshOne) {
  open(kLexicon);
  const std::pair<const char *, const char *> steps[] = {{"zhon", "zhong"},
                                                         {"zhong", "zhon"},
                                                         {"zhongguo", "zhongxi"},
                                                         {"xi'an", "xian"},
                                                         {"zhongguo", "zhong"}};
  for (const auto &step : steps) {
    const QStringList fresh = search(step.second);
    const std::string fresh_decoded = decoded();
    search(step.first);
    // No reset: the rows of the common prefix stay and the rest is decoded again.
    ms_.search(step.second, std::strlen(step.second));
    EXPECT_EQ(fresh, candidates()) << step.first << " -> " << step.second;
    EXPECT_EQ(fresh_decoded, decoded()) << step.first << " -> " << step.second;
  }
}

// A search after a reset takes back the rows of the letters it shares with
// the search before; whatever that one was, the result is a fresh search's.
TEST_F(MatrixSearchTest, SearchAfterAResetMatchesAFreshOneWhateverCameBefore) {
  open(kLexicon);
  const char *inputs[] = {"zhongguo", "zhong",  "zhon", "zhongg", "zhongxi", "zhongguoxian",
                          "xi'an",    "xian",   "xi",   "z",      "zhuang",  "zhu'ang",
                          "zhongguo", "zhongu", "g",    "guozhu"};
  for (const char *before : inputs) {
    for (const char *after : inputs) {
      search("'");  // decodes no row, so leaves none to take back
      const QStringList fresh = search(after);
      const std::string fresh_decoded = decoded();
      search(before);
      EXPECT_EQ(fresh, search(after)) << before << " -> " << after;
      EXPECT_EQ(fresh_decoded, decoded()) << before << " -> " << after;
    }
  }
}

// The rows taken back come with the milestones they were made with: on a
// lexicon that keeps every prefix of a long lemma a live match, typing near
// the end of the milestones gives what fresh searches give.
TEST_F(MatrixSearchTest, RowsTakenBackKeepTheirMilestones) {
  open("八 300 ba\n八八八八八八八八 10 ba ba ba ba ba ba ba ba\n");
  // 19 letters still decode; at 20 the milestones run out.
  std::string babas;
  for (int i = 0; i < 10; ++i)
    babas += "ba";
  babas.pop_back();
  std::vector<QStringList> fresh;
  for (size_t len = 1; len <= babas.size(); ++len) {
    search("'");
    fresh.push_back(search(babas.substr(0, len).c_str()));
  }
  for (size_t len = 1; len <= babas.size(); ++len)
    EXPECT_EQ(fresh[len - 1], search(babas.substr(0, len).c_str())) << len << " letters";
  for (size_t len = babas.size(); len >= 1; --len)
    EXPECT_EQ(fresh[len - 1], search(babas.substr(0, len).c_str())) << len << " letters back";
}

// Another user dictionary of the process writes the file back: the next
// search reloads it and decodes every row again, so the new lemma can win.
TEST_F(MatrixSearchTest, SearchAfterAUserWriteBackDecodesWithTheNewLemmas) {
  open(kLexicon, {{"种果", {"zhong", "guo"}, 20}});
  EXPECT_EQ(list_of({"中国", "种果", "终过", "中", "钟", "种"}), search("zhongguo"));
  write_user_dict({{"钟国", {"zhong", "guo"}, 65535}});
  EXPECT_EQ(list_of({"钟国", "中国", "种果", "终过", "中", "钟", "种"}), search("zhongguo"));
}

// The list is ordered as it is read; candidates read in any order are those
// of the list in its order. 60 hanzi of zhong and 20 lemmas of zhong guo,
// their frequencies rising with the hanzi, give more candidates than the
// first read orders: the pairs by score, then the singles.
TEST_F(MatrixSearchTest, CandidatesReadInAnyOrderAreInListOrder) {
  QByteArray lexicon = "国 500 guo\n";
  for (int i = 0; i < 60; ++i) {
    const QString hanzi(QChar(0x4E00 + i));
    lexicon += (hanzi + QStringLiteral(" %1 zhong\n").arg(1000 + 7 * i)).toUtf8();
    if (i < 20)
      lexicon += (hanzi + QStringLiteral("国 %1 zhong guo\n").arg(300 + 11 * i)).toUtf8();
  }
  open(lexicon);
  const QStringList in_order = search("zhongguo");
  ASSERT_EQ(80, in_order.size()) << "the sentence, 19 other pairs, 60 singles";
  QStringList expected = {in_order[0]};
  for (int i = 19; i >= 0; --i) {
    const QString pair = QString(QChar(0x4E00 + i)) + QStringLiteral("国");
    if (pair != in_order[0])
      expected.append(pair);
  }
  for (int i = 59; i >= 0; --i)
    expected.append(QString(QChar(0x4E00 + i)));
  EXPECT_EQ(expected, in_order);

  auto read = [&](uint32_t id) {
    char16 buf[64];
    return text_of(ms_.get_candidate(id, buf, 64));
  };
  search("zhongguo");
  for (uint32_t id = 80; id-- > 0;)
    EXPECT_EQ(expected[static_cast<int>(id)], read(id)) << "backwards, candidate " << id;
  search("zhongguo");
  for (uint32_t id : {45u, 46u, 3u, 79u, 17u, 16u, 33u, 1u, 0u, 64u})
    EXPECT_EQ(expected[static_cast<int>(id)], read(id)) << "jumping, candidate " << id;
}

TEST_F(MatrixSearchTest, GetCandidateNeedsRoomForTheTerminator) {
  open(kLexicon);
  ASSERT_EQ(list_of({"中国", "终过", "种果", "中", "钟", "种"}), search("zhongguo"));
  char16 buf[8];
  const struct {
    uint32_t index;
    uint32_t fits;  // the smallest buffer that holds the text and its terminator
  } cases[] = {{0, 3}, {1, 3}, {4, 2}};
  for (const auto &c : cases) {
    EXPECT_EQ(nullptr, ms_.get_candidate(c.index, buf, c.fits - 1)) << c.index;
    EXPECT_EQ(buf, ms_.get_candidate(c.index, buf, c.fits)) << c.index;
  }
  EXPECT_EQ(nullptr, ms_.get_candidate(ms_.candidate_count(), buf, 8));
  EXPECT_EQ(nullptr, ms_.get_candidate(0, nullptr, 8));
}

TEST_F(MatrixSearchTest, NineHanziSentenceNeedsTenUnits) {
  open("八 300 ba\n");
  search("bababababababababa");
  char16 buf[10];
  EXPECT_EQ(nullptr, ms_.get_candidate(0, buf, 9));
  ASSERT_EQ(buf, ms_.get_candidate(0, buf, 10));
  EXPECT_EQ(QString::fromUtf8("八八八八八八八八八"), text_of(buf));
}

TEST_F(MatrixSearchTest, ResetForgetsTheCandidates) {
  open(kLexicon);
  ASSERT_FALSE(search("zhongguo").isEmpty());
  ASSERT_TRUE(ms_.reset_search());
  char16 buf[8];
  EXPECT_EQ(0u, ms_.candidate_count());
  EXPECT_EQ(0u, ms_.fixed_length());
  EXPECT_EQ(nullptr, ms_.get_candidate(0, buf, 8));
  EXPECT_EQ("", decoded());
}

TEST_F(MatrixSearchTest, MaxLengthsDoNotChangeResults) {
  open(kLexicon);
  const char *inputs[] = {"zhongguo", "xi'an", "zg"};
  for (const char *letters : inputs) {
    const QStringList before = search(letters);
    ms_.set_max_lengths(2, 1);
    EXPECT_EQ(before, search(letters)) << letters;
    ms_.set_max_lengths(0, 0);
    EXPECT_EQ(before, search(letters)) << letters;
  }
}

TEST_F(MatrixSearchTest, InitRefusesMissingPaths) {
  sys_path_ = morvane_test::write_test_dict(dir_.path(), kLexicon).toUtf8();
  EXPECT_FALSE(ms_.init(sys_path_.constData(), nullptr));
  EXPECT_FALSE(ms_.init(nullptr, user_path_.constData()));
  EXPECT_FALSE(ms_.reset_search());
  EXPECT_FALSE(QFile::exists(QString::fromUtf8(user_path_)));
}

TEST_F(MatrixSearchTest, InitFailsOnABadSystemDictionary) {
  QFile bad(dir_.filePath("bad.dict"));
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  bad.write(QByteArray(64, 'x'));
  bad.close();
  const QByteArray bad_path = bad.fileName().toUtf8();
  const QByteArray missing_path = dir_.filePath("missing.dict").toUtf8();
  for (const QByteArray &path : {bad_path, missing_path}) {
    EXPECT_FALSE(ms_.init(path.constData(), user_path_.constData())) << path.constData();
    EXPECT_FALSE(ms_.reset_search());
    EXPECT_EQ(0u, ms_.search("zhongguo", 8));
    EXPECT_EQ(0u, ms_.candidate_count());
    EXPECT_EQ("<null>", decoded());
  }
}

TEST_F(MatrixSearchTest, WorksWithoutAUserDictionaryThatDoesNotLoad) {
  sys_path_ = morvane_test::write_test_dict(dir_.path(), kLexicon).toUtf8();
  // A file in a missing folder can be neither read nor created.
  const QByteArray user_path = dir_.filePath("missing/user.dict").toUtf8();
  ASSERT_TRUE(ms_.init(sys_path_.constData(), user_path.constData()));
  EXPECT_EQ(list_of({"中国", "终过", "种果", "中", "钟", "种"}), search("zhongguo"));
}

TEST_F(MatrixSearchTest, CloseTwiceLeavesItNotReady) {
  MatrixSearch never_opened;
  never_opened.close();
  EXPECT_FALSE(never_opened.reset_search());

  open(kLexicon);
  ms_.close();
  ms_.close();
  uint32_t len = 0;
  EXPECT_FALSE(ms_.reset_search());
  EXPECT_EQ(0u, ms_.search("zhongguo", 8));
  EXPECT_EQ(nullptr, ms_.decoded_letters(&len));
}

TEST_F(MatrixSearchTest, FullMilestonesFailTheFirstStepCheck) {
  // Every prefix of the long lemma stays a live match, so each letter makes
  // several milestones, and a long input runs out of them.
  open("八 300 ba\n八八八八八八八八 10 ba ba ba ba ba ba ba ba\n");
  std::string babas;
  for (int i = 0; i < 19; ++i)
    babas += "ba";
  ms_.reset_search();
  try {
    ms_.search(babas.c_str(), babas.size());
    FAIL() << "the search should have run out of milestones";
  } catch (const std::string &failure) {
    EXPECT_EQ(
        0u,
        failure.rfind(
            "Assertion failed: 0 != handles[kSystemDict], file share/matrixsearch.cpp, line ", 0))
        << failure;
  }
  // The retry of the exported layer: after a reset a shorter input decodes.
  EXPECT_EQ(list_of({"八八", "八"}), search("baba"));
}

// The bundled dictionary, end to end through the decoder.
TEST(MatrixSearchBundledTest, DecodesCommonInputs) {
  if (!QFile::exists(MORVANE_BUNDLED_SYSTEM_DICT))
    GTEST_SKIP() << "the bundled dictionary is built only with the tools";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QByteArray user_path = dir.filePath("user.dict").toUtf8();
  MatrixSearch ms;
  ASSERT_TRUE(ms.init(MORVANE_BUNDLED_SYSTEM_DICT, user_path.constData()));
  const struct {
    const char *letters;
    const char *sentence;
  } cases[] = {{"nihao", "你好"}, {"zhongguo", "中国"}, {"woshizhongguoren", "我是中国人"}};
  for (const auto &c : cases) {
    ms.reset_search();
    ms.search(c.letters, std::strlen(c.letters));
    char16 buf[64];
    EXPECT_EQ(QString::fromUtf8(c.sentence), text_of(ms.get_candidate(0, buf, 64))) << c.letters;
  }
}

}  // namespace
