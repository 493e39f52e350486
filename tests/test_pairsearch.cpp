// SPDX-License-Identifier: MIT
// The decoder with a pair model over a tiny dictionary: the pairs change the
// best sentence the way the counts say, unseen pairs back off to the lemma
// scores, and a model that does not fit is refused with the searches
// exactly as without one.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "matrixsearch.h"
#include "pairmodel.h"
#include "testdict.h"

namespace {

using ime_pinyin::char16;
using ime_pinyin::MatrixSearch;

// Alone, 我 + 事 beat 我 + 是, and 仁 beats 人.
const QByteArray kLexicon =
    "我 5000 wo\n卧 100 wo\n是 3000 shi\n事 4000 shi\n室 2000 shi\n卧室 600 wo shi\n"
    "人 3000 ren\n仁 3500 ren\n好 2800 hao\n号 2900 hao\n";
// The corpus says 是 follows 我, and nothing about 人 or 仁 after 我.
const QByteArray kCounts = "<s>\t10\t0\t我:9\n我\t10\t0\t是:8 好\n是\t5\t0\t我:2\n";
// Adjacent hanzi: 人 follows 我 more often than it follows other hanzi, and
// so does 事, which the word pair 我 是 still outweighs.
const QByteArray kHanziCounts = "号\t10\t0\t事:8 人:2\n我\t10\t0\t人:6 事:4\n";
// Built for a dictionary with other lemmas.
const QByteArray kOtherLexicon = "我 5000 wo\n是 3000 shi\n";

class PairSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    other_model_ = write_model(kOtherLexicon, "other");
    sys_path_ = morvane_test::write_test_dict(dir_.path(), kLexicon).toUtf8();
    model_ = write_model(kLexicon, "system");
    hanzi_model_ = write_model(kLexicon, "hanzi", kHanziCounts);
    user_path_ = dir_.filePath("user.dict").toUtf8();
  }

  // Builds the dictionary of the lexicon and its model; returns the model's path.
  QByteArray write_model(const QByteArray &lexicon, const QString &name,
                         const QByteArray &hanzi_counts = QByteArray()) {
    const QString path = dir_.filePath(name + ".pairs");
    morvane_test::write_test_pair_model(
        morvane_test::write_test_dict(dir_.path(), lexicon, name + ".dict"), kCounts, path,
        hanzi_counts);
    return path.toUtf8();
  }

  bool open(MatrixSearch *decoder) {
    return decoder->init(sys_path_.constData(), user_path_.constData());
  }

  // The decoder's use_pair_model with the model's file checked first.
  static bool use_model(MatrixSearch *decoder, const QByteArray &path, QString *why) {
    auto model = std::make_unique<ime_pinyin::PairModel>();
    model->check_file(path.constData());
    return decoder->use_pair_model(std::move(model), why);
  }

  // Every candidate of the letters, the sentence first.
  static QStringList candidates(MatrixSearch *decoder, const char *letters) {
    decoder->reset_search();
    decoder->search(letters, static_cast<uint32_t>(std::strlen(letters)));
    QStringList texts;
    for (uint32_t i = 0; i < decoder->candidate_count(); ++i) {
      char16 buf[64];
      texts.append(QString::fromUtf16(decoder->get_candidate(i, buf, 64)));
    }
    return texts;
  }

  QTemporaryDir dir_;
  QByteArray sys_path_, user_path_, model_, hanzi_model_, other_model_;
};

TEST_F(PairSearchTest, PairsChooseTheSentenceAndUnseenPairsBackOff) {
  MatrixSearch alone, paired;
  ASSERT_TRUE(open(&alone));
  ASSERT_TRUE(open(&paired));
  QString why;
  ASSERT_TRUE(use_model(&paired, model_, &why)) << why.toStdString();
  EXPECT_TRUE(paired.has_pair_model());
  const struct {
    const char *letters;
    const char *alone;
    const char *paired;
  } cases[] = {
      {"woshi", "我事", "我是"},  // the counted pair wins over the lemma scores
      {"wohao", "我号", "我好"},  // a pair seen once still counts
      {"woren", "我仁", "我仁"},  // no pair: both back off, the scores decide
      {"shiwo", "事我", "是我"},  // the context of 是 and the start of the input
      {"woshiren", "我事仁", "我是仁"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(candidates(&alone, c.letters).value(0).toStdString(), c.alone) << c.letters;
    EXPECT_EQ(candidates(&paired, c.letters).value(0).toStdString(), c.paired) << c.letters;
  }
}

TEST_F(PairSearchTest, HanziPairsDecideWhereNoWordPairIsSeen) {
  MatrixSearch words, hanzi;
  ASSERT_TRUE(open(&words));
  ASSERT_TRUE(open(&hanzi));
  QString why;
  ASSERT_TRUE(use_model(&words, model_, &why)) << why.toStdString();
  ASSERT_TRUE(use_model(&hanzi, hanzi_model_, &why)) << why.toStdString();
  const struct {
    const char *letters;
    const char *words;
    const char *hanzi;
  } cases[] = {
      {"woren", "我仁", "我人"},  // no word pair: the hanzi pair 我人 decides
      {"woshi", "我是", "我是"},  // a word pair is not backed off
      {"wohao", "我好", "我好"},
      {"woshiren", "我是仁", "我是仁"},  // 是 has no hanzi successors
  };
  for (const auto &c : cases) {
    EXPECT_EQ(candidates(&words, c.letters).value(0).toStdString(), c.words) << c.letters;
    EXPECT_EQ(candidates(&hanzi, c.letters).value(0).toStdString(), c.hanzi) << c.letters;
  }
}

TEST_F(PairSearchTest, RefusedModelLeavesEverySearchAsWithout) {
  QFile::copy(QString::fromUtf8(model_), dir_.filePath("cut.pairs"));
  QFile cut(dir_.filePath("cut.pairs"));
  ASSERT_TRUE(cut.resize(cut.size() - 1));
  const QByteArray missing = dir_.filePath("missing.pairs").toUtf8();
  const struct {
    const char *name;
    QByteArray path;
    const char *reason;
  } cases[] = {
      {"another dictionary's", other_model_, "another system dictionary"},
      {"truncated", dir_.filePath("cut.pairs").toUtf8(), "size does not match"},
      {"missing", missing, "cannot be opened"},
  };
  const char *const inputs[] = {"woshi", "woshiren", "wo", "shiwo", "w", "wsh"};
  MatrixSearch alone;
  ASSERT_TRUE(open(&alone));
  for (const auto &c : cases) {
    MatrixSearch refused;
    ASSERT_TRUE(open(&refused));
    QString why;
    EXPECT_FALSE(use_model(&refused, c.path, &why)) << c.name;
    EXPECT_FALSE(refused.has_pair_model()) << c.name;
    EXPECT_NE(why.toStdString().find(c.reason), std::string::npos)
        << c.name << ": " << why.toStdString();
    for (const char *letters : inputs)
      EXPECT_EQ(candidates(&refused, letters), candidates(&alone, letters)) << c.name << letters;
  }
}

}  // namespace
