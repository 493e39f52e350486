// SPDX-License-Identifier: MIT
// What a commit teaches the user dictionary, on a real file: the text as a
// user lemma, and at the file's limit the least recently used lemma making
// room, recorded as a removal and gone from the file written back.
#include "learning.h"
#include "userdict_fixture.h"

namespace userdict_test {
namespace {

using ime_pinyin::UserDictChange;
using Morvane::internal::CommitPart;
using Morvane::internal::Learner;

CommitPart part(const std::u16string &text, const std::vector<uint16_t> &splids) {
  CommitPart made;
  made.text = QString::fromStdU16String(text);
  made.splids = splids;
  return made;
}

class LearningTest : public UserDictFixture {
 protected:
  ime_pinyin::LemmaIdType find(ime_pinyin::UserDict *dict, const std::u16string &text,
                               const std::vector<uint16_t> &splids) {
    const std::vector<char16> units = u16(text);
    return dict->find_lemma_id(units.data(), splids.data(), static_cast<uint16_t>(units.size()));
  }
};

TEST_F(LearningTest, TwoPartsBecomeOneUserLemma) {
  ime_pinyin::UserDict dict;
  ASSERT_TRUE(open(&dict));
  Learner learner(nullptr, &dict);
  const std::vector<ime_pinyin::LemmaIdType> learned =
      learner.learn({part(u"中", sids({"ZhONG"})), part(u"国人", sids({"GUO", "REN"}))});
  ASSERT_EQ(learned.size(), 1u);
  EXPECT_EQ(learned[0], find(&dict, u"中国人", sids({"ZhONG", "GUO", "REN"})));
  // One hanzi alone is never learned.
  EXPECT_TRUE(learner.learn({part(u"八", sids({"BA"}))}).empty());
  EXPECT_EQ(dict.lemma_count(), 1u);
}

TEST_F(LearningTest, AtTheLimitTheLeastRecentlyUsedLemmaMakesRoom) {
  const uint16_t week = current_week();
  FileBuilder file = three_lemma_file(week);
  file.scores = {score_word(week - 3, 9), score_word(week - 1, 1), score_word(week - 1, 2)};
  file.trailer.max_lemmas = 3;
  ASSERT_NO_FATAL_FAILURE(write_file(file.bytes()));

  ime_pinyin::UserDict dict;
  ASSERT_TRUE(open(&dict));
  Learner learner(nullptr, &dict);
  ASSERT_EQ(
      learner.learn({part(u"中", sids({"ZhONG"})), part(u"国人", sids({"GUO", "REN"}))}).size(),
      1u);
  EXPECT_EQ(find(&dict, u"你好", sids({"NI", "HAO"})), 0u);  // the oldest week of use
  EXPECT_NE(find(&dict, u"中国", sids({"ZhONG", "GUO"})), 0u);
  EXPECT_NE(find(&dict, u"中华", sids({"ZhONG", "HUA"})), 0u);
  EXPECT_NE(find(&dict, u"中国人", sids({"ZhONG", "GUO", "REN"})), 0u);
  EXPECT_EQ(dict.lemma_count(), 3u);
  bool removal_recorded = false;
  for (const UserDictChange &change : dict.pending_changes())
    removal_recorded = removal_recorded || change.kind == UserDictChange::kRemove;
  EXPECT_TRUE(removal_recorded);

  // Next a lemma of the week before goes, the less frequent one.
  ASSERT_EQ(learner.learn({part(u"是", sids({"ShI"})), part(u"人", sids({"REN"}))}).size(), 1u);
  EXPECT_EQ(find(&dict, u"中国", sids({"ZhONG", "GUO"})), 0u);
  EXPECT_NE(find(&dict, u"中华", sids({"ZhONG", "HUA"})), 0u);

  ASSERT_TRUE(dict.close_dict());
  ime_pinyin::UserDict reread;
  ASSERT_TRUE(open(&reread));
  EXPECT_EQ(reread.lemma_count(), 3u);
  EXPECT_EQ(reread.trailer().removed_count, 0u);
  EXPECT_NE(find(&reread, u"是人", sids({"ShI", "REN"})), 0u);
  EXPECT_NE(find(&reread, u"中国人", sids({"ZhONG", "GUO", "REN"})), 0u);
  EXPECT_NE(find(&reread, u"中华", sids({"ZhONG", "HUA"})), 0u);
}

}  // namespace
}  // namespace userdict_test
