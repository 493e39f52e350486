// SPDX-License-Identifier: MIT
// Updates of the user dictionary: adding, frequency changes, removal, the
// trailer's limits, and prediction.
#include <QFileInfo>

#include <cstdlib>

#include "growarray.h"
#include "userdict_fixture.h"

namespace userdict_test {
namespace {

using ime_pinyin::LemmaIdType;
using ime_pinyin::UserDict;
using ime_pinyin::UserDictEntry;

// Drives one open UserDict through additions, frequency updates and removals, and reads the
// results back through its counters, entries, texts and predictions. SetUp opens dict_ before each
// fixture test, and the ids expected of new lemmas count up from kFirstId in order of addition.
// Tests about the stored file close or flush dict_ first, then open the file again. The snapshot
// cases run in table order on one dictionary, so each inherits the changes of those before it. The
// growth test uses no dictionary, only a malloc block.
class UserDictUpdateTest : public UserDictFixture {
 public:
  void SetUp() override {
    UserDictFixture::SetUp();
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on a
    // dictionary that did not open.
    ASSERT_TRUE(open(&dict_));
  }

  // The entry of a lemma id in the offset array.
  UserDictEntry entry_of(LemmaIdType id) const {
    UserDictEntry entry = {};
    // Scans by position because the offset array is sorted by key, not by id; entry_at returns
    // false past the last entry, which ends the loop.
    for (uint32_t position = 0; dict_.entry_at(position, &entry); ++position) {
      if (entry.id == id)
        return entry;
    }
    // ASSERT macros cannot be used in a function that returns a value, so the failure is recorded
    // and the caller goes on with a zeroed entry.
    ADD_FAILURE() << "no entry for id " << id;
    return {};
  }

  UserDict dict_;
};

TEST_F(UserDictUpdateTest, AddingAnExistingLemmaReplacesItsFrequency) {
  const LemmaIdType id = add(&dict_, sids({"NI", "HAO"}), u"你好", 3);
  ASSERT_EQ(id, kFirstId);
  EXPECT_EQ(add(&dict_, sids({"NI", "HAO"}), u"你好", 5), id);
  EXPECT_EQ(entry_of(id).frequency, 5);
  // Replaced, not summed: the total is 5, where adding up the two calls would give 8.
  EXPECT_EQ(dict_.total_lemma_count(), 5u);
  EXPECT_EQ(dict_.lemma_count(), 1u);
  EXPECT_NE(add(&dict_, sids({"NI", "HAO"}), u"拟好", 1), id) << "another text is another lemma";
}

TEST_F(UserDictUpdateTest, NewLemmasGoToTheFrontOfTheirKeyRun) {
  const LemmaIdType zhongguo = add(&dict_, sids({"ZhONG", "GUO"}), u"中国");
  const LemmaIdType nihao = add(&dict_, sids({"NI", "HAO"}), u"你好");
  const LemmaIdType zeguo = add(&dict_, sids({"ZE", "GUO"}), u"泽国");
  const LemmaIdType ren = add(&dict_, sids({"REN"}), u"人");
  EXPECT_EQ(std::vector<LemmaIdType>({zhongguo, nihao, zeguo, ren}),
            std::vector<LemmaIdType>({kFirstId, kFirstId + 1, kFirstId + 2, kFirstId + 3}));

  // Shorter first; of equal length by letters; 泽国 joins the run Z G at its front.
  std::vector<LemmaIdType> order;
  UserDictEntry entry = {};
  for (uint32_t position = 0; dict_.entry_at(position, &entry); ++position)
    order.push_back(entry.id);
  // Counted from kFirstId, the expected ids are 3, 1, 2, 0, so neither the order of addition nor
  // its reverse would pass.
  EXPECT_EQ(order, std::vector<LemmaIdType>({ren, nihao, zeguo, zhongguo}));
}

TEST_F(UserDictUpdateTest, OnlyFullIdsOfTheTableAndLengthsOneToEightAreAdded) {
  // The refused calls have as many ids as hanzi, so a mismatch of lengths cannot be what refuses
  // them.
  EXPECT_EQ(add(&dict_, {kHalfZh, sid("GUO")}, u"中国"), 0u);
  EXPECT_EQ(add(&dict_, {sid("NI"), 60}, u"你好"), 0u);
  EXPECT_EQ(add(&dict_, {}, u""), 0u);
  EXPECT_EQ(add(&dict_, std::vector<uint16_t>(9, sid("BA")), u"八八八八八八八八八"), 0u);
  // Checked before the eight-hanzi lemma goes in, to show that the refused calls left nothing
  // behind.
  EXPECT_EQ(dict_.lemma_count(), 0u);
  EXPECT_NE(add(&dict_, std::vector<uint16_t>(8, sid("BA")), u"八八八八八八八八"), 0u);
}

TEST_F(UserDictUpdateTest, TrailerLimitsStopAdditions) {
  struct Case {
    const char *name;
    uint32_t max_lemmas;
    uint32_t max_lemma_bytes;
  };
  // The file written below already holds two lemmas, so the first case has no place left for a
  // third; the second case bounds bytes instead.
  const Case cases[] = {{"max_lemmas", 2, 0}, {"max_lemma_bytes", 0, 25}};
  for (const Case &test : cases) {
    SCOPED_TRACE(test.name);
    // Lets go of the file opened by SetUp or the previous case before its contents are replaced.
    ASSERT_TRUE(dict_.close_dict());
    FileBuilder file;
    file.offsets = {file.add(sids({"NI", "HAO"}), u"你好"),
                    file.add(sids({"ZhONG", "GUO"}), u"中国")};
    // The reverse of the offsets: these are in key order, N H before Z G, while predictions go by
    // text, and 中 (U+4E2D) sorts before 你 (U+4F60).
    file.predicts = {file.offsets[1], file.offsets[0]};
    file.scores = {score_word(current_week(), 1), score_word(current_week(), 1)};
    file.trailer.total_freq = 2;
    file.trailer.max_lemmas = test.max_lemmas;
    file.trailer.max_lemma_bytes = test.max_lemma_bytes;
    write_file(file.bytes());
    ASSERT_TRUE(open(&dict_));
    ASSERT_EQ(dict_.lemma_count(), 2u);

    EXPECT_EQ(add(&dict_, sids({"REN"}), u"人"), 0u);
    EXPECT_EQ(add(&dict_, sids({"NI", "HAO"}), u"你好", 7), kFirstId) << "updates still work";
    EXPECT_EQ(dict_.lemma_count(), 2u);
  }
}

TEST_F(UserDictUpdateTest, UpdateKeepsTheFrequencyWithinItsRange) {
  struct Case {
    uint16_t start;
    int16_t delta;
    uint16_t expected;
  };
  // Both ends are clamped: 65530 + 10 = 65540 becomes 65535, and 3 - 5 = -2 becomes 0 instead of
  // wrapping round.
  const Case cases[] = {{65530, 10, 65535}, {3, 2, 5}, {3, -3, 0}, {3, -5, 0}, {0, -1, 0}};
  for (const Case &test : cases) {
    SCOPED_TRACE(testing::Message() << test.start << " " << test.delta);
    // From the second case on this resets the same lemma, so no case builds on the result of the
    // one before.
    const LemmaIdType id = add(&dict_, sids({"NI", "HAO"}), u"你好", test.start);
    ASSERT_NE(id, 0u);
    ASSERT_EQ(dict_.total_lemma_count(), test.start);
    EXPECT_EQ(dict_.update_lemma(id, test.delta, false), id);
    EXPECT_EQ(entry_of(id).frequency, test.expected);
    // The total has to move by the clamped change, not by delta: 65535 in the first case, not
    // 65540.
    EXPECT_EQ(dict_.total_lemma_count(), test.expected);
  }
}

TEST_F(UserDictUpdateTest, SelectedUpdatesRenewTheWeek) {
  const std::vector<uint16_t> splids = sids({"REN"});
  const std::vector<char16> text = u16(u"人");
  // The explicit time puts the lemma three weeks back, so that a renewed week differs from a kept
  // one.
  const LemmaIdType id = dict_.add_or_update(text.data(), splids.data(), 1, 2,
                                             now_seconds() - 3 * ime_pinyin::kUserDictWeekSeconds);
  ASSERT_NE(id, 0u);
  const uint16_t old_week = entry_of(id).week;
  EXPECT_EQ(old_week, current_week() - 3);
  EXPECT_EQ(dict_.update_lemma(id, 1, false), id);
  EXPECT_EQ(entry_of(id).week, old_week);
  EXPECT_EQ(dict_.update_lemma(id, 1, true), id);
  EXPECT_EQ(entry_of(id).week, current_week());
  // 2 + 1 + 1: the update that kept the old week still counted.
  EXPECT_EQ(entry_of(id).frequency, 4);
}

TEST_F(UserDictUpdateTest, SyncArrayQueuesChangesAndDropsRemovedLemmas) {
  const LemmaIdType nihao = add(&dict_, sids({"NI", "HAO"}), u"你好");
  const LemmaIdType ren = add(&dict_, sids({"REN"}), u"人");
  EXPECT_EQ(dict_.trailer().sync_count, 2u);
  EXPECT_EQ(dict_.update_lemma(ren, 1, true), ren);
  // An update is queued even though the addition of the same lemma is still waiting, so 人 now has
  // two entries.
  EXPECT_EQ(dict_.trailer().sync_count, 3u);
  ASSERT_TRUE(dict_.remove_lemma(nihao));
  // Removal takes out the one entry of 你好 and queues none of its own; the two of 人 stay.
  EXPECT_EQ(dict_.trailer().sync_count, 2u);
  ASSERT_TRUE(dict_.close_dict());

  // The file that the removal leaves validates and keeps the removal.
  UserDict reloaded;
  ASSERT_TRUE(open(&reloaded));
  EXPECT_FALSE(QFileInfo::exists(path_ + ".bak"));
  EXPECT_EQ(reloaded.trailer().removed_count, 1u);
  EXPECT_EQ(reloaded.trailer().sync_count, 2u);
  UserDictEntry entry = {};
  ASSERT_TRUE(reloaded.entry_at(1, &entry));  // 你好 follows the one-hanzi 人
  // A removed lemma is only marked: its entry keeps its position and its text can still be read.
  EXPECT_TRUE(entry.removed);
  EXPECT_EQ(text_of(&reloaded, entry.id), u"你好");
}

// The sync array grows in steps of 32 entries; a growth whose capacity would
// not fit in 32 bits is refused before anything is reallocated, so the array
// stays where it was, whole and usable.
TEST(SyncArrayGrowthTest, RefusesCapacitiesPast32BitsBeforeReallocating) {
  struct GrowthCase {
    uint32_t capacity;
    bool grows;
  };
  // UINT32_MAX - 31 is the smallest capacity to refuse: adding 32 gives exactly 2^32, which wraps
  // to 0 in 32 bits.
  const GrowthCase cases[] = {{0, true}, {32, true}, {UINT32_MAX - 31, false}, {UINT32_MAX, false}};
  for (const GrowthCase &test : cases) {
    SCOPED_TRACE(test.capacity);
    // The block has 64 entries whatever capacity claims, enough for the largest growth accepted
    // here (32 to 64), and the huge capacities need no memory.
    auto *array = static_cast<uint32_t *>(std::malloc(64 * sizeof(uint32_t)));
    ASSERT_NE(array, nullptr);
    array[0] = 7;
    uint32_t *const before = array;
    uint32_t capacity = test.capacity;
    EXPECT_EQ(ime_pinyin::grow_array(&array, &capacity, 32), test.grows);
    if (test.grows) {
      EXPECT_EQ(capacity, test.capacity + 32);
    } else {
      EXPECT_EQ(array, before);
      EXPECT_EQ(capacity, test.capacity);
    }
    EXPECT_EQ(array[0], 7u);
    // Still writable to its end: a refused growth handed nothing back to the allocator.
    array[(test.grows ? capacity : 64) - 1] = 1;
    // Frees through array, not before, since a successful growth may have moved the block.
    std::free(array);
  }
}

TEST_F(UserDictUpdateTest, PredictListsTheRestOfLongerLemmasInTextOrder) {
  add(&dict_, sids({"ZhONG", "GUO"}), u"中国");
  add(&dict_, sids({"ZhONG", "GUO", "REN"}), u"中国人");
  // Predictions are matched by text, so the repeated syllable does not matter here.
  add(&dict_, std::vector<uint16_t>(8, sid("ZhONG")), u"中华人民共和国人");
  add(&dict_, sids({"ZhONG", "HUA"}), u"中华");
  add(&dict_, sids({"ZhONG"}), u"中");
  const LemmaIdType nihao = add(&dict_, sids({"NI", "HAO"}), u"你好");
  add(&dict_, sids({"NI", "HAO", "A"}), u"你好啊");
  ASSERT_TRUE(dict_.remove_lemma(nihao));

  struct Case {
    std::u16string history;
    std::vector<std::u16string> following;
  };
  // 中 itself leaves nothing to predict and is not listed, nor is the removed 你好 under 你. The seven
  // hanzi after 中 in the longest lemma are expected cut to six.
  const Case cases[] = {
      {u"中", {u"华", u"华人民共和国", u"国", u"国人"}},
      {u"中国", {u"人"}},
      {u"你", {u"好啊"}},
      {u"人", {}},
  };
  for (const Case &test : cases) {
    SCOPED_TRACE(testing::PrintToString(test.history.size()));
    const std::vector<char16> history = u16(test.history);
    ime_pinyin::PredictItem items[8] = {};
    const size_t made =
        dict_.predict(history.data(), static_cast<uint16_t>(history.size()), items, 8, 0);
    std::vector<std::u16string> following;
    for (size_t i = 0; i < made; ++i) {
      EXPECT_EQ(items[i].history_len, history.size());
      const char16 *units = items[i].following;
      // The search for the zero stops at kMaxPredictSize, so a field without one is not read past
      // its end.
      following.emplace_back(units, std::find(units, units + ime_pinyin::kMaxPredictSize, 0));
    }
    EXPECT_EQ(following, test.following);
  }

  ime_pinyin::PredictItem one[2] = {};
  const std::vector<char16> zhong = u16(u"中");
  EXPECT_EQ(dict_.predict(zhong.data(), 1, one, 1, 0), 1u) << "at most the maximum";
  const std::vector<uint16_t> splids = sids({"ZhONG", "HUA"});
  const std::vector<char16> zhonghua = u16(u"中华");
  // With room for one item, the first in text order is 华, so the score must be that of 中华.
  EXPECT_EQ(one[0].score, dict_.lemma_score_of(zhonghua.data(), splids.data(), 2));
  EXPECT_EQ(one[1].history_len, 0) << "the item after the maximum is untouched";
}

// The decoder takes back lattice rows only while the dictionary answers as
// it did: every change of a lemma or a score, and a write-back by another
// UserDict of the process (a reload due), must show in the snapshot's check;
// lookups must not.
struct SnapshotCase {
  const char *name;
  // A plain function pointer, which lambdas without captures convert to; the fixture therefore
  // comes in as an argument and dict_ has to be public.
  void (*act)(UserDictUpdateTest *test);
  bool unchanged;
};

// The order matters: lookups and update need the lemma kFirstId, which remove takes away.
const SnapshotCase kSnapshotCases[] = {
    {"lookups",
     [](UserDictUpdateTest *test) {
       ime_pinyin::LpiItem items[4];
       const std::vector<uint16_t> key = sids({"NI", "HAO"});
       EXPECT_EQ(test->dict_.lookup_lemmas(key.data(), 2, items, 4), 1u);
       EXPECT_EQ(test->text_of(&test->dict_, kFirstId), u"你好");
     },
     true},
    {"add",
     [](UserDictUpdateTest *test) { EXPECT_NE(test->add(&test->dict_, sids({"BA"}), u"八"), 0u); },
     false},
    {"update",
     [](UserDictUpdateTest *test) { EXPECT_NE(test->dict_.update_lemma(kFirstId, 1, true), 0u); },
     false},
    {"remove", [](UserDictUpdateTest *test) { EXPECT_TRUE(test->dict_.remove_lemma(kFirstId)); },
     false},
    {"others_total", [](UserDictUpdateTest *test) { test->dict_.set_others_total(1000); }, false},
    {"another_writer",
     [](UserDictUpdateTest *test) {
       UserDict other;
       // A failed ASSERT here returns from the lambda only; the test still goes on to compare the
       // snapshot.
       ASSERT_TRUE(test->open(&other));
       EXPECT_NE(test->add(&other, sids({"ZhONG", "HUA"}), u"中华"), 0u);
       ASSERT_TRUE(other.close_dict());
     },
     false},
    {"reopen", [](UserDictUpdateTest *test) { ASSERT_TRUE(test->open(&test->dict_)); }, false},
};

TEST_F(UserDictUpdateTest, SnapshotSeesEveryChangeAndNoLookup) {
  ASSERT_EQ(add(&dict_, sids({"NI", "HAO"}), u"你好"), kFirstId);
  for (const SnapshotCase &test : kSnapshotCases) {
    SCOPED_TRACE(test.name);
    // Written back and loaded again: no change is pending from the last case.
    dict_.flush();
    const ime_pinyin::DictSnapshot before = dict_.snapshot();
    // Confirms that the snapshot holds before the action, so a mismatch afterwards comes from the
    // action.
    ASSERT_TRUE(dict_.unchanged_since(before));
    test.act(this);
    EXPECT_EQ(dict_.unchanged_since(before), test.unchanged);
  }
}

TEST_F(UserDictUpdateTest, FillHanziGivesTheHanziOfOneHanziLemmasOnly) {
  const LemmaIdType ba = add(&dict_, sids({"BA"}), u"八");
  const LemmaIdType nihao = add(&dict_, sids({"NI", "HAO"}), u"你好");
  ime_pinyin::LpiItem items[3] = {};
  items[0].id = ba;
  items[1].id = nihao;
  items[2].id = nihao + 1;  // no such lemma
  // 0xFFFF is none of the expected results, so a 0 found later was written by fill_hanzi and is
  // not left from the initialisation.
  for (ime_pinyin::LpiItem &item : items)
    item.hanzi = 0xFFFF;
  dict_.fill_hanzi(items, 3);
  EXPECT_EQ(items[0].hanzi, u'八');
  EXPECT_EQ(items[1].hanzi, 0);
  EXPECT_EQ(items[2].hanzi, 0);
}

}  // namespace
}  // namespace userdict_test
