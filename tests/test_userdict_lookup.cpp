// SPDX-License-Identifier: MIT
// Lookups of the user dictionary: keys with half ids, the caches, the
// need-more flag of an extension step, scores, and removed lemmas.
#include <algorithm>

#include "userdict_fixture.h"

namespace userdict_test {
namespace {

using ime_pinyin::LemmaIdType;
using ime_pinyin::LpiItem;
using ime_pinyin::UserDict;

class UserDictLookupTest : public UserDictFixture {
 public:
  void SetUp() override {
    // The base builds the spelling table and sets the path, both of which the open needs.
    UserDictFixture::SetUp();
    ASSERT_TRUE(open(&dict_));
  }

  // The texts of the lemmas a lookup finds, sorted.
  std::vector<std::u16string> lookup(const std::vector<uint16_t> &key, size_t max = 16) {
    std::vector<LpiItem> items(max);
    // The limit applies inside the dictionary, before the sort below, so a small max yields the
    // first matches in key order and not the first texts.
    const size_t found =
        dict_.lookup_lemmas(key.data(), static_cast<uint16_t>(key.size()), items.data(), max);
    std::vector<std::u16string> texts;
    for (size_t i = 0; i < found; ++i) {
      // A lookup matches whole lemmas only; longer ones that merely begin with the key must not
      // appear.
      EXPECT_EQ(items[i].lma_len, key.size());
      texts.push_back(text_of(&dict_, items[i].id));
    }
    // Sorting is by code unit, which puts 中国 before 张国 and 泽国. Expected lists have to be written
    // in that order.
    std::sort(texts.begin(), texts.end());
    return texts;
  }

  // Five two-hanzi lemmas; 中国, 张国 and 泽国 share the letters Z G.
  void add_two_hanzi_lemmas() {
    ASSERT_NE(add(&dict_, sids({"ZhONG", "GUO"}), u"中国"), 0u);
    ASSERT_NE(add(&dict_, sids({"ZhANG", "GUO"}), u"张国"), 0u);
    ASSERT_NE(add(&dict_, sids({"ZE", "GUO"}), u"泽国"), 0u);
    ASSERT_NE(add(&dict_, sids({"ZhONG", "HUA"}), u"中华"), 0u);
    ASSERT_NE(add(&dict_, sids({"NI", "HAO"}), u"你好"), 0u);
  }

  // One extension step from the root over all of splids, as the decoder
  // makes it: the handle says whether longer lemmas begin with them, items
  // counts the lemmas of exactly these ids.
  struct StepCase {
    std::vector<uint16_t> splids;
    ime_pinyin::MileStoneHandle handle;
    size_t items;
  };
  void expect_step(const StepCase &test) {
    SCOPED_TRACE(testing::PrintToString(test.splids));
    ime_pinyin::DictExtArgs dep = {};
    std::copy(test.splids.begin(), test.splids.end(), dep.splids);
    dep.splids_extended = static_cast<uint16_t>(test.splids.size() - 1);
    LpiItem items[4] = {};
    size_t count = 99;
    EXPECT_EQ(dict_.extend_by_step(0, &dep, items, 4, &count), test.handle);
    EXPECT_EQ(count, test.items);
  }

  // As a member of the derived class it is destroyed before the fixture's temporary folder, so a
  // write at its destruction still finds the folder.
  UserDict dict_;
};

using Texts = std::vector<std::u16string>;

TEST_F(UserDictLookupTest, EmptyDictionaryFindsNothing) {
  EXPECT_TRUE(lookup(sids({"NI", "HAO"})).empty());
  EXPECT_EQ(dict_.lemma_count(), 0u);
  EXPECT_EQ(dict_.total_lemma_count(), 0u);
}

TEST_F(UserDictLookupTest, HalfIdsMatchEveryFullIdTheyCover) {
  add_two_hanzi_lemmas();
  struct Case {
    std::vector<uint16_t> key;
    Texts expected;
  };
  // kHalfZh covers ZhANG and ZhONG but not ZE, while kHalfZ covers all three. The ZhU case shares
  // the letters Z G with stored lemmas and must still find nothing, and ZhONG alone finds nothing
  // because no lemma is one hanzi long.
  const Case cases[] = {
      {{kHalfZh, sid("GUO")}, {u"中国", u"张国"}},
      {{kHalfZ, sid("GUO")}, {u"中国", u"张国", u"泽国"}},
      {{sid("ZhONG"), kHalfG}, {u"中国"}},
      {{sid("ZhONG"), kHalfH}, {u"中华"}},
      {{kHalfZ, kHalfH}, {u"中华"}},
      {{sid("ZhU"), sid("GUO")}, {}},
      {{sid("NI"), kHalfH}, {u"你好"}},
      {{sid("ZhONG")}, {}},
  };
  for (const Case &test : cases) {
    SCOPED_TRACE(testing::PrintToString(test.key));
    EXPECT_EQ(lookup(test.key), test.expected);
  }
}

TEST_F(UserDictLookupTest, HitCacheServesOtherIdsWithTheSameLetters) {
  add_two_hanzi_lemmas();
  EXPECT_EQ(lookup(sids({"ZhONG", "GUO"})), Texts({u"中国"}));
  // Served from the stretch cached for the letters Z G, still filtered by ids.
  EXPECT_EQ(lookup(sids({"ZhANG", "GUO"})), Texts({u"张国"}));
  EXPECT_EQ(lookup(sids({"ZE", "GUO"})), Texts({u"泽国"}));

  // A search cut short by the item limit caches a shorter stretch, and later
  // lookups with the same letters walk only that stretch until the caches
  // are cleared.
  dict_.flush();
  // In key order ZE (38) comes before ZhANG (39) and ZhONG (40), so a limit of 1 stops right after
  // 泽国. Without the flush before it, the full stretch cached by the first lookup would be used
  // instead.
  EXPECT_EQ(lookup(sids({"ZE", "GUO"}), 1), Texts({u"泽国"}));
  // Three lemmas match this key, but only the shortened stretch is walked.
  EXPECT_EQ(lookup({kHalfZ, sid("GUO")}), Texts({u"泽国"}));
  dict_.flush();
  EXPECT_EQ(lookup({kHalfZ, sid("GUO")}), Texts({u"中国", u"张国", u"泽国"}));
}

TEST_F(UserDictLookupTest, ExtendByStepReportsLongerLemmasThroughItsHandle) {
  ASSERT_NE(add(&dict_, sids({"ZhONG", "GUO", "REN"}), u"中国人"), 0u);
  const StepCase cases[] = {
      {{kHalfZh, sid("GUO")}, 1, 0},  // a longer lemma begins with these
      {{sid("ZhONG"), kHalfG}, 1, 0},
      {{sid("ZhONG")}, 1, 0},
      {{sid("ZhONG"), sid("GUO"), sid("REN")}, 1, 1},
      {{sid("ZhU"), sid("GUO")}, 0, 0},  // same letters, other ids
      {{sid("NI"), sid("HAO")}, 0, 0},   // other letters
  };
  for (const StepCase &test : cases)
    expect_step(test);
}

// Lemmas are ordered by length first, so those that begin with a key may lie
// past lemmas of other lengths and letters; each is still found, by a lookup
// of its own length and by the need-more flag of the steps before.
TEST_F(UserDictLookupTest, LemmasPastOtherLengthsAreFound) {
  ASSERT_NE(add(&dict_, sids({"NI", "HAO"}), u"你好"), 0u);
  ASSERT_NE(add(&dict_, sids({"ShI", "REN"}), u"是人"), 0u);
  ASSERT_NE(add(&dict_, sids({"BA", "GUO", "REN"}), u"八国人"), 0u);
  ASSERT_NE(add(&dict_, sids({"ShI", "REN", "A"}), u"是人啊"), 0u);
  ASSERT_NE(add(&dict_, sids({"ZhONG", "GUO", "REN"}), u"中国人"), 0u);
  ASSERT_NE(add(&dict_, sids({"NI", "HAO", "ZhONG", "GUO"}), u"你好中国"), 0u);
  ASSERT_NE(add(&dict_, sids({"ZhONG", "GUO", "REN", "A"}), u"中国人啊"), 0u);
  const StepCase cases[] = {
      {sids({"NI", "HAO"}), 1, 1},           // its own lemma, and a longer one
      {sids({"NI", "HAO", "ZhONG"}), 1, 0},  // only a longer one, past the other lengths
      {sids({"ZhONG", "GUO", "REN"}), 1, 1}, {sids({"NI", "HAO", "ZhONG", "GUO"}), 1, 1},
      {sids({"ShI", "REN", "A"}), 1, 1},     {sids({"ShI", "REN", "ZhONG"}), 0, 0},
  };
  for (const StepCase &test : cases)
    expect_step(test);
  const std::vector<uint16_t> four = sids({"NI", "HAO", "ZhONG", "GUO"});
  EXPECT_NE(dict_.find_lemma_id(u16(u"你好中国").data(), four.data(), 4), 0u);
}

TEST_F(UserDictLookupTest, KeysLongerThanALemmaFindNothing) {
  ASSERT_NE(add(&dict_, sids({"BA"}), u"八"), 0u);
  // 八 is stored with the same syllable, so the key's length, not an unknown spelling, is what
  // makes it fail.
  const std::vector<uint16_t> nine(9, sid("BA"));
  LpiItem items[4] = {};
  EXPECT_EQ(dict_.lookup_lemmas(nine.data(), 9, items, 4), 0u);
  ime_pinyin::DictExtArgs dep = {};
  std::fill(dep.splids, dep.splids + 9, sid("BA"));
  dep.splids_extended = 8;
  size_t count = 0;
  EXPECT_EQ(dict_.extend_by_step(0, &dep, items, 4, &count), 0);
  EXPECT_EQ(count, 0u);
}

TEST_F(UserDictLookupTest, ScoresFollowFrequencyAndAge) {
  struct Case {
    uint16_t frequency;
    int weeks_old;
    ime_pinyin::LmaScoreType score;
  };
  // A lower score is better: ten times the frequency takes 11230 down to 9388, and four weeks of
  // age raise it to 12518. Seven weeks score the same as four, so age stops counting by then.
  const Case cases[] = {{1, 0, 11230}, {1, 4, 12518}, {1, 7, 12518}, {10, 0, 9388}};
  for (const Case &test : cases) {
    SCOPED_TRACE(testing::Message() << test.frequency << " " << test.weeks_old);
    // Each case starts from a new file, because the total frequency enters the checks below. The
    // close comes before the removal so that nothing pending is written to the path afterwards.
    ASSERT_TRUE(dict_.close_dict());
    ASSERT_TRUE(QFile::remove(path_));
    // The fixture's open() also sets the total of the other dictionaries, on which the expected
    // scores rest; a bare open_dict() would not.
    ASSERT_TRUE(open(&dict_));
    const std::vector<uint16_t> splids = sids({"NI"});
    const std::vector<char16> text = u16(u"你");
    const LemmaIdType id =
        dict_.add_or_update(text.data(), splids.data(), 1, test.frequency,
                            now_seconds() - test.weeks_old * ime_pinyin::kUserDictWeekSeconds);
    ASSERT_NE(id, 0u);
    // The total sums frequencies, not lemmas: it is 10 for the single lemma of the last case.
    EXPECT_EQ(dict_.total_lemma_count(), test.frequency);
    // The score must be the same whether it is asked for by id, by text and spelling, or read from
    // a found item.
    EXPECT_EQ(dict_.lemma_score(id), test.score);
    EXPECT_EQ(dict_.lemma_score_of(text.data(), splids.data(), 1), test.score);
    LpiItem item = {};
    ASSERT_EQ(dict_.lookup_lemmas(splids.data(), 1, &item, 1), 1u);
    EXPECT_EQ(item.score, test.score);
  }
}

TEST_F(UserDictLookupTest, ItemsKeepTheCallersSpareBitsAndHanzi) {
  const LemmaIdType id = add(&dict_, sids({"REN"}), u"人");
  LpiItem item = {};
  // Nonzero patterns show that a lookup fills in its own fields and leaves these alone. Callers
  // must therefore initialize them.
  item.spare = 0xA;
  item.hanzi = 0x1234;
  ASSERT_EQ(dict_.lookup_lemmas(sids({"REN"}).data(), 1, &item, 1), 1u);
  EXPECT_EQ(item.id, id);
  EXPECT_EQ(item.lma_len, 1u);
  EXPECT_EQ(item.spare, 0xAu);
  EXPECT_EQ(item.hanzi, 0x1234);
}

TEST_F(UserDictLookupTest, RemovedLemmasAreSkippedButKeepTheirText) {
  const LemmaIdType zhongguo = add(&dict_, sids({"ZhONG", "GUO"}), u"中国");
  ASSERT_NE(add(&dict_, sids({"ZhONG", "HUA"}), u"中华"), 0u);
  ASSERT_TRUE(dict_.remove_lemma(zhongguo));

  EXPECT_TRUE(lookup(sids({"ZhONG", "GUO"})).empty());
  // Removing 中国 must not hide its neighbour with the same first syllable.
  EXPECT_EQ(lookup({sid("ZhONG"), kHalfH}), Texts({u"中华"}));
  const std::vector<uint16_t> splids = sids({"ZhONG", "GUO"});
  const std::vector<char16> text = u16(u"中国");
  EXPECT_EQ(dict_.find_lemma_id(text.data(), splids.data(), 2), 0u);
  EXPECT_EQ(dict_.lemma_score(zhongguo), 0);
  // Text and spelling can still be read by id, unlike in the searches above, because the record's
  // bytes stay in the lemma area.
  EXPECT_EQ(text_of(&dict_, zhongguo), u"中国");
  uint16_t read[ime_pinyin::kMaxLemmaLen] = {};
  ASSERT_EQ(dict_.lemma_spelling_ids(zhongguo, read, ime_pinyin::kMaxLemmaLen, false), 2);
  EXPECT_EQ(std::vector<uint16_t>(read, read + 2), splids);

  EXPECT_EQ(dict_.trailer().removed_count, 1u);
  // The record of 中国 takes 2 bytes of header, 4 of spelling ids and 4 of text. The count and the
  // bytes are tracked without shrinking the area.
  EXPECT_EQ(dict_.trailer().removed_bytes, 10u);
  EXPECT_FALSE(dict_.remove_lemma(zhongguo)) << "already removed";
  EXPECT_EQ(dict_.update_lemma(zhongguo, 1, true), 0u);
  EXPECT_EQ(dict_.lemma_count(), 2u) << "the record stays";
}

TEST_F(UserDictLookupTest, LemmaStringCutsToTheBuffer) {
  const LemmaIdType id = add(&dict_, sids({"ZhONG", "HUA", "REN", "ShI"}), u"中华人士");
  // The 0xFFFF filling makes any write past the given size visible.
  char16 buffer[4] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
  // The size includes the terminator: room for 3 units gives 2 hanzi and a zero, and the return
  // value does not count the zero.
  EXPECT_EQ(dict_.lemma_string(id, buffer, 3), 2);
  EXPECT_EQ(buffer[0], u'中');
  EXPECT_EQ(buffer[1], u'华');
  EXPECT_EQ(buffer[2], 0);
  EXPECT_EQ(buffer[3], 0xFFFF);
  EXPECT_EQ(dict_.lemma_string(id, buffer, 0), 0) << "no room even for the terminator";
  EXPECT_EQ(buffer[0], u'中');

  uint16_t splids[2] = {};
  // Spelling ids have no terminator, so a buffer of 1 receives one whole id.
  EXPECT_EQ(dict_.lemma_spelling_ids(id, splids, 1, false), 1);
  EXPECT_EQ(splids[0], sid("ZhONG"));
  // This is the only lemma, so the next id is the first one past the end; the check below tries
  // the id just under the range.
  EXPECT_EQ(dict_.lemma_string(id + 1, buffer, 4), 0) << "id out of range";
  EXPECT_EQ(dict_.lemma_spelling_ids(kFirstId - 1, splids, 2, false), 0);
}

TEST_F(UserDictLookupTest, ClosedDictionaryAnswersNothing) {
  // The id is valid until the close, so the empty answers below come from the closed state and not
  // from a bad id.
  const LemmaIdType id = add(&dict_, sids({"NI", "HAO"}), u"你好");
  ASSERT_TRUE(dict_.close_dict());
  const std::vector<uint16_t> splids = sids({"NI", "HAO"});
  const std::vector<char16> text = u16(u"你好");
  LpiItem items[2] = {};
  EXPECT_EQ(dict_.lookup_lemmas(splids.data(), 2, items, 2), 0u);
  EXPECT_EQ(text_of(&dict_, id), u"");
  EXPECT_EQ(dict_.find_lemma_id(text.data(), splids.data(), 2), 0u);
  EXPECT_EQ(dict_.add_lemma(text.data(), splids.data(), 2, 1), 0u);
  EXPECT_EQ(dict_.update_lemma(id, 1, true), 0u);
  EXPECT_FALSE(dict_.remove_lemma(id));
  EXPECT_EQ(dict_.lemma_count(), 0u);
  ime_pinyin::PredictItem predictions[2] = {};
  EXPECT_EQ(dict_.predict(text.data(), 1, predictions, 2, 0), 0u);
}

}  // namespace
}  // namespace userdict_test
