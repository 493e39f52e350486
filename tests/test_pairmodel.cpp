// SPDX-License-Identifier: MIT
// The pair model file: built by the tool's builder from pair counts over a
// tiny dictionary, read back by the engine's loader, and refused whole when
// it is truncated, damaged or made for another dictionary.
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "bytehash.h"
#include "dicttrie.h"
#include "pairmodel.h"
#include "pairmodelbuilder.h"
#include "testdict.h"
#include "unigramtable.h"

namespace {

using ime_pinyin::LemmaIdType;
using ime_pinyin::PairModel;

const QByteArray kLexicon =
    "我 5000 wo\n是 5000 shi\n事 6000 shi\n学生 800 xue sheng\n学 100 xue\n生 100 sheng\n"
    "我是 400 wo shi\n";
// 我 is followed by 是 eight times in ten; 是 by 学生 once, which a minimum
// count of 2 leaves to the back-off.
const QByteArray kCounts =
    "# test counts\n<s>\t10\t0\t你:4 我:6\n我\t10\t0\t是:8\n是\t4\t0\t学生 我:3\n";

// Adjacent hanzi: 是 follows 我 six times in ten, 学 once, and 生 follows 学.
const QByteArray kHanziCounts = "# test hanzi\n我\t10\t0\t是:6 学 事:3\n学\t2\t0\t生:2\n";

// The header fields of a model file that say where its parts lie.
ime_pinyin::PairModelLayout layout_of(const QByteArray &bytes) {
  const auto u32 = [&](int at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
      value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
    return value;
  };
  const size_t hanzi_at =
      ime_pinyin::pair_model_layout(u32(12), u32(24), u32(28), 0, 0).hanzi_counts_offset;
  return ime_pinyin::pair_model_layout(u32(12), u32(24), u32(28), u32(static_cast<int>(hanzi_at)),
                                       u32(static_cast<int>(hanzi_at) + 4));
}

LemmaIdType id_of(const ime_pinyin::DictTrie &dict, const QString &text) {
  const ime_pinyin::DictList &list = *dict.dict_list();
  for (LemmaIdType id = list.len_start_id()[0]; id < list.len_start_id()[ime_pinyin::kMaxLemmaLen];
       ++id) {
    ime_pinyin::char16 buf[ime_pinyin::kMaxLemmaLen + 1];
    const uint16_t len = list.lemma_string_of(id, buf, ime_pinyin::kMaxLemmaLen + 1);
    if (QString::fromUtf16(buf, len) == text)
      return id;
  }
  ADD_FAILURE() << "no lemma " << text.toStdString();
  return 0;
}

class PairModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    const QString dict_path = morvane_test::write_test_dict(dir_.path(), kLexicon);
    ASSERT_TRUE(dict_.open_dict(dict_path.toUtf8().constData(), ime_pinyin::kSysDictIdStart,
                                ime_pinyin::kSysDictIdEnd));
  }

  QByteArray build(const QByteArray &counts, const morvane_dict::PairModelOptions &options = {},
                   const QByteArray &hanzi_counts = QByteArray()) {
    QByteArray model;
    QString error;
    EXPECT_TRUE(
        morvane_dict::build_pair_model(counts, hanzi_counts, dict_, options, &model, &error))
        << error.toStdString();
    return model;
  }

  QString write(const QByteArray &bytes) {
    const QString path = dir_.filePath("system.pairs");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    EXPECT_EQ(file.write(bytes), bytes.size());
    return path;
  }

  bool open(PairModel *model, const QByteArray &bytes, QString *why) {
    return model->open(write(bytes).toUtf8().constData(), dict_.fingerprint(),
                       ime_pinyin::UnigramTable::instance().slot_count(), why);
  }

  float own_cost(LemmaIdType id) const {
    return ime_pinyin::UnigramTable::instance().score(id) -
           ime_pinyin::UnigramTable::instance().compensation();
  }

  QTemporaryDir dir_;
  ime_pinyin::DictTrie dict_;
};

TEST_F(PairModelTest, SeenPairLowersTheOwnScoreAndUnseenPairsBackOff) {
  PairModel model;
  QString why;
  ASSERT_TRUE(open(&model, build(kCounts), &why)) << why.toStdString();
  const LemmaIdType wo = id_of(dict_, "我"), shi = id_of(dict_, "是"), shi4 = id_of(dict_, "事");
  const PairModel::Successors after_wo = model.after(wo);
  ASSERT_GT(after_wo.count, 0u);
  EXPECT_GT(after_wo.backoff, 0);
  int32_t adjustment = 0;
  ASSERT_TRUE(model.find_pair(after_wo, shi, &adjustment));
  // 8 in 10 is far likelier than 是's own share of the tiny lexicon.
  EXPECT_LT(adjustment, -500);
  EXPECT_FALSE(model.find_pair(after_wo, shi4, &adjustment));
  // The start of the input is the context of id 0.
  EXPECT_TRUE(model.find_pair(model.after(0), wo, &adjustment));
  // A lemma without counts has nothing, and no back-off either.
  const PairModel::Successors after_xue = model.after(id_of(dict_, "学"));
  EXPECT_EQ(after_xue.count, 0u);
  EXPECT_EQ(after_xue.backoff, 0);
  EXPECT_EQ(model.after(model.slot_count()).count, 0u);
}

TEST_F(PairModelTest, HanziPairsAdjustUnlistedLemmasAfterTheirLastHanzi) {
  PairModel model, words_only;
  QString why;
  ASSERT_TRUE(open(&model, build(kCounts, {}, kHanziCounts), &why)) << why.toStdString();
  const LemmaIdType wo = id_of(dict_, "我"), shi4 = id_of(dict_, "事"),
                    student = id_of(dict_, "学生"), sheng = id_of(dict_, "生");
  const PairModel::Successors after_wo = model.after(wo);
  const int32_t of_shi4 = model.hanzi_adjustment(after_wo, model.first_hanzi_of(shi4));
  const int32_t of_student = model.hanzi_adjustment(after_wo, model.first_hanzi_of(student));
  // 事 follows 我 more often than its share (a lift), 学 once (less than
  // its share), and 生 never: the back-off of 我 as a hanzi costs most.
  const int32_t of_sheng = model.hanzi_adjustment(after_wo, model.first_hanzi_of(sheng));
  EXPECT_LT(of_shi4, 0);
  EXPECT_LT(of_shi4, of_student);
  EXPECT_LT(of_student, of_sheng);
  // A phrase lemma is weighed by its first hanzi.
  EXPECT_EQ(model.first_hanzi_of(student), model.first_hanzi_of(id_of(dict_, "学")));
  // No hanzi for the start of the input or a lemma beyond the model, and
  // nothing after a hanzi without successors (是).
  EXPECT_EQ(model.hanzi_adjustment(model.after(0), model.first_hanzi_of(wo)), 0);
  EXPECT_EQ(model.first_hanzi_of(model.slot_count()), model.hanzi_count());
  EXPECT_EQ(model.hanzi_adjustment(model.after(id_of(dict_, "是")), model.first_hanzi_of(wo)), 0);
  // Without hanzi counts the hanzi part is empty and adjusts nothing.
  ASSERT_TRUE(open(&words_only, build(kCounts), &why)) << why.toStdString();
  EXPECT_EQ(words_only.hanzi_count(), 0u);
  EXPECT_EQ(words_only.hanzi_adjustment(words_only.after(wo), words_only.first_hanzi_of(shi4)), 0);
}

TEST_F(PairModelTest, PhraseTakesTheContextOfItsLastWordAndIsWeighedByItsFirst) {
  PairModel model;
  QString why;
  ASSERT_TRUE(open(&model, build(kCounts), &why)) << why.toStdString();
  const LemmaIdType phrase = id_of(dict_, "我是");
  const PairModel::Successors after_phrase = model.after(phrase);
  const PairModel::Successors after_shi = model.after(id_of(dict_, "是"));
  ASSERT_EQ(after_phrase.count, after_shi.count);
  EXPECT_EQ(after_phrase.words, after_shi.words);
  int32_t of_phrase = 0, of_wo = 0;
  ASSERT_TRUE(model.find_pair(after_shi, phrase, &of_phrase));
  ASSERT_TRUE(model.find_pair(after_shi, id_of(dict_, "我"), &of_wo));
  EXPECT_EQ(of_phrase, of_wo);
}

TEST_F(PairModelTest, RarePairsGoToTheBackOffMass) {
  morvane_dict::PairModelOptions options;
  PairModel all, pruned;
  QString why;
  ASSERT_TRUE(open(&all, build(kCounts, options), &why)) << why.toStdString();
  const LemmaIdType shi = id_of(dict_, "是"), student = id_of(dict_, "学生");
  int32_t adjustment = 0;
  EXPECT_TRUE(all.find_pair(all.after(shi), student, &adjustment));
  options.min_count = 2;
  ASSERT_TRUE(open(&pruned, build(kCounts, options), &why)) << why.toStdString();
  const PairModel::Successors after_shi = pruned.after(shi);
  EXPECT_FALSE(pruned.find_pair(after_shi, student, &adjustment));
  EXPECT_TRUE(pruned.find_pair(after_shi, id_of(dict_, "我"), &adjustment));
  // The pruned count makes backing off likelier, so it costs less.
  EXPECT_LT(after_shi.backoff, all.after(shi).backoff);
}

TEST_F(PairModelTest, LowestAdjustmentAndBackOffBoundEveryLemmaAfterTheirContextAndAreKept) {
  PairModel model;
  QString why;
  ASSERT_TRUE(open(&model, build(kCounts, {}, kHanziCounts), &why)) << why.toStdString();
  for (LemmaIdType left = 0; left <= model.slot_count(); ++left) {
    const PairModel::Successors next = model.after(left);
    const int32_t lowest = model.lowest_adjustment(next);
    EXPECT_LE(lowest, 0) << left;
    EXPECT_EQ(model.lowest_adjustment(next), lowest) << left;
    const int32_t lowest_backoff = model.lowest_backoff(next);
    EXPECT_GE(lowest_backoff, lowest) << left;
    for (LemmaIdType right = 0; right < model.slot_count(); ++right) {
      int32_t adjustment = 0;
      if (!model.find_pair(next, right, &adjustment)) {
        adjustment = next.backoff + model.hanzi_adjustment(next, model.first_hanzi_of(right));
        EXPECT_GE(adjustment, lowest_backoff) << left << " " << right;
      }
      EXPECT_GE(adjustment, lowest) << left << " " << right;
    }
  }
  // After 是 only words are listed and 是 has no hanzi successors, so the
  // bound is the least of its pairs' adjustments.
  const PairModel::Successors after_shi = model.after(id_of(dict_, "是"));
  int32_t of_wo = 0, of_student = 0;
  ASSERT_TRUE(model.find_pair(after_shi, id_of(dict_, "我"), &of_wo));
  ASSERT_TRUE(model.find_pair(after_shi, id_of(dict_, "学生"), &of_student));
  EXPECT_EQ(model.lowest_adjustment(after_shi), std::min(of_wo, of_student));
}

// Rewrites the checksum after a change, so that only the later checks can refuse it.
void reseal(QByteArray *bytes) {
  const uint64_t sum = ime_pinyin::hash_bytes(bytes->constData() + PairModel::kHeaderBytes,
                                              bytes->size() - PairModel::kHeaderBytes);
  bytes->replace(32, sizeof(sum), QByteArray(reinterpret_cast<const char *>(&sum), sizeof(sum)));
}

TEST_F(PairModelTest, RefusesDamagedFilesWholeAndSaysWhy) {
  const QByteArray good = build(kCounts, {}, kHanziCounts);
  const ime_pinyin::PairModelLayout layout = layout_of(good);
  const int heads = static_cast<int>(layout.head_offset);
  const int ranges = static_cast<int>(layout.first_pair_offset);
  const int hanzi_lasts = static_cast<int>(layout.hanzi_last_offset);
  const int hanzi_ranges = static_cast<int>(layout.hanzi_first_pair_offset);
  const int hanzi_counts = static_cast<int>(layout.hanzi_counts_offset);
  struct Case {
    const char *name;
    std::function<void(QByteArray *)> damage;
    const char *reason;
  };
  const auto resealed = [](std::function<void(QByteArray *)> change) {
    return [change](QByteArray *b) {
      change(b);
      reseal(b);
    };
  };
  const Case cases[] = {
      {"empty", [](QByteArray *b) { b->clear(); }, "shorter than its header"},
      {"header cut", [](QByteArray *b) { b->truncate(20); }, "shorter than its header"},
      {"last byte cut", [](QByteArray *b) { b->chop(1); }, "size does not match"},
      {"byte appended", [](QByteArray *b) { b->append('\0'); }, "size does not match"},
      {"magic", [](QByteArray *b) { (*b)[0] = 'X'; }, "wrong magic"},
      {"version", [](QByteArray *b) { (*b)[8] = 9; }, "unknown version"},
      {"the version before the hanzi part", [](QByteArray *b) { (*b)[8] = 1; }, "unknown version"},
      {"hanzi part cut", [hanzi_counts](QByteArray *b) { b->truncate(hanzi_counts + 4); },
       "size does not match"},
      {"hanzi count grown", resealed([hanzi_counts](QByteArray *b) { (*b)[hanzi_counts] = 9; }),
       "size does not match"},
      {"body byte flipped", [](QByteArray *b) { b->data()[b->size() - 1] ^= 0x40; }, "checksum"},
      {"lemma of an unknown word", resealed([heads](QByteArray *b) { (*b)[heads + 4 + 2] = 1; }),
       "names a word"},
      {"first range not at 0", resealed([ranges](QByteArray *b) { (*b)[ranges] = 1; }),
       "do not cover"},
      {"ranges out of order", resealed([ranges](QByteArray *b) { (*b)[ranges + 4] = 100; }),
       "out of order"},
      {"lemma of an unknown hanzi",
       resealed([hanzi_lasts](QByteArray *b) { (*b)[hanzi_lasts + 2 + 1] = 1; }), "names a hanzi"},
      {"first hanzi range not at 0",
       resealed([hanzi_ranges](QByteArray *b) { (*b)[hanzi_ranges] = 1; }),
       "hanzi pair ranges do not cover"},
      {"hanzi ranges out of order",
       resealed([hanzi_ranges](QByteArray *b) { (*b)[hanzi_ranges + 4] = 100; }),
       "hanzi pair ranges are out of order"},
  };
  for (const Case &c : cases) {
    QByteArray bytes = good;
    c.damage(&bytes);
    PairModel model;
    QString why;
    EXPECT_FALSE(open(&model, bytes, &why)) << c.name;
    EXPECT_FALSE(model.loaded()) << c.name;
    EXPECT_NE(why.toStdString().find(c.reason), std::string::npos)
        << c.name << ": " << why.toStdString();
  }
}

TEST_F(PairModelTest, RefusesAModelOfAnotherDictionaryAsSuchWhateverElseIsWrong) {
  const QByteArray model_bytes = build(kCounts);
  // The same lemmas but one, so ids and texts no longer agree.
  const QString other = morvane_test::write_test_dict(
      dir_.path(), QByteArray(kLexicon).replace("事 6000 shi\n", "市 6000 shi\n"), "other.dict");
  ime_pinyin::DictTrie other_dict;
  ASSERT_TRUE(other_dict.open_dict(other.toUtf8().constData(), ime_pinyin::kSysDictIdStart,
                                   ime_pinyin::kSysDictIdEnd));
  ASSERT_NE(other_dict.fingerprint(), dict_.fingerprint());
  // The file is checked before the dictionary is known; the match with it,
  // made after, still names the other dictionary before a damage found later.
  const struct {
    const char *name;
    QByteArray bytes;
  } cases[] = {
      {"sound", model_bytes},
      {"last byte cut", model_bytes.left(model_bytes.size() - 1)},
  };
  for (const auto &c : cases) {
    PairModel model;
    model.check_file(write(c.bytes).toUtf8().constData());
    EXPECT_FALSE(model.loaded()) << c.name;
    QString why;
    EXPECT_FALSE(model.bind(other_dict.fingerprint(),
                            ime_pinyin::UnigramTable::instance().slot_count(), &why))
        << c.name;
    EXPECT_FALSE(model.loaded()) << c.name;
    EXPECT_NE(why.toStdString().find("another system dictionary"), std::string::npos)
        << c.name << ": " << why.toStdString();
  }
}

TEST_F(PairModelTest, BuilderRefusesCountsItCannotUse) {
  // Word counts, then hanzi counts (of single hanzi, in the same format).
  const struct {
    QByteArray counts;
    QByteArray hanzi_counts;
    const char *error;
  } cases[] = {
      {"我\t10\n", "", "line 1"},
      {"我\t10\t0\t是:x\n", "", "line 1"},
      {"# fine\n我\tten\t0\t是\n", "", "line 2"},
      {"我\t10\t0\t是\n我\t5\t0\t事\n", "", "line 2"},
      {"他\t10\t0\t是:8\n", "", "no pair"},
      {kCounts, "我是\t3\t0\t学\n", "no pair of two hanzi"},
      {kCounts, "我\t3\t0\t学生\n", "no pair of two hanzi"},
      {kCounts, "我\t3\n", "line 1"},
  };
  for (const auto &c : cases) {
    QByteArray model = "stale";
    QString error;
    EXPECT_FALSE(
        morvane_dict::build_pair_model(c.counts, c.hanzi_counts, dict_, {}, &model, &error));
    EXPECT_TRUE(model.isEmpty());
    EXPECT_NE(error.toStdString().find(c.error), std::string::npos) << error.toStdString();
  }
}

}  // namespace
