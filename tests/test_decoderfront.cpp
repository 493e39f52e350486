// SPDX-License-Identifier: MIT
// The decoder front: neutral answers without a decoder, a decoder left in
// place when it does not open, and closing in any state.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "decoderfront.h"
#include "spellingexpansion.h"
#include "spellingtrie.h"
#include "testdict.h"

namespace ime_pinyin {
namespace {

const QByteArray kLexicon =
    "# Two readings of one syllable and one word.\n"
    "啊 900 a\n"
    "阿 500 a\n"
    "阿爸 300 a ba\n";

class DecoderFrontTest : public testing::Test {
 protected:
  void SetUp() override {
    decoder_close();
    ASSERT_TRUE(dir_.isValid());
    sys_dict_ = morvane_test::write_test_dict(dir_.path(), kLexicon).toUtf8();
    ASSERT_FALSE(sys_dict_.isEmpty());
    user_dict_ = dir_.filePath(QStringLiteral("user.dict")).toUtf8();
  }
  void TearDown() override { decoder_close(); }

  QTemporaryDir dir_;
  QByteArray sys_dict_;
  QByteArray user_dict_;
};

// Every entry point answers with its neutral value and touches nothing.
void expect_neutral_answers() {
  EXPECT_FALSE(decoder_reset_search());
  EXPECT_EQ(decoder_search("a", 1), 0u);
  uint32_t decoded_len = 12345;
  EXPECT_EQ(decoder_decoded_letters(&decoded_len), nullptr);
  EXPECT_EQ(decoded_len, 12345u);
  EXPECT_EQ(decoder_fixed_length(), 0u);
  char16 buffer[8] = {0x41, 0};
  EXPECT_EQ(decoder_get_candidate(0, buffer, 8), nullptr);
  EXPECT_EQ(buffer[0], 0x41);
}

TEST_F(DecoderFrontTest, WithoutDecoderEveryEntryPointIsNeutral) {
  ASSERT_EQ(g_decoder, nullptr);
  decoder_set_max_lengths(10, 10);
  expect_neutral_answers();
  decoder_close();
  EXPECT_EQ(g_decoder, nullptr);
}

TEST_F(DecoderFrontTest, FailedOpenLeavesDecoderThatIsNotReadyUntilReplaced) {
  const QByteArray missing = dir_.filePath(QStringLiteral("missing.dict")).toUtf8();
  EXPECT_FALSE(decoder_open(missing.constData(), user_dict_.constData()));
  EXPECT_NE(g_decoder, nullptr);
  EXPECT_EQ(decoder_search("a", 1), 0u);
  EXPECT_EQ(decoder_fixed_length(), 0u);

  EXPECT_TRUE(decoder_open(sys_dict_.constData(), user_dict_.constData()));
  EXPECT_TRUE(decoder_reset_search());
  // The sentence 啊 and the other reading 阿; the lemma that is the sentence
  // is not listed again.
  EXPECT_EQ(decoder_search("a", 1), 2u);
  char16 buffer[8] = {};
  ASSERT_NE(decoder_get_candidate(1, buffer, 8), nullptr);
  EXPECT_EQ(buffer[0], u'阿');
  EXPECT_EQ(buffer[1], 0);
  uint32_t decoded_len = 0;
  const char *letters = decoder_decoded_letters(&decoded_len);
  ASSERT_NE(letters, nullptr);
  EXPECT_STREQ(letters, "a");
  EXPECT_EQ(decoded_len, 1u);
}

TEST_F(DecoderFrontTest, LettersWithoutPathGiveNoCandidates) {
  ASSERT_TRUE(decoder_open(sys_dict_.constData(), user_dict_.constData()));
  decoder_reset_search();
  // No lemma of this lexicon covers a syllable of b alone.
  EXPECT_EQ(decoder_search("b", 1), 0u);
}

TEST_F(DecoderFrontTest, CloseTwiceLeavesNoDecoder) {
  ASSERT_TRUE(decoder_open(sys_dict_.constData(), user_dict_.constData()));
  decoder_close();
  EXPECT_EQ(g_decoder, nullptr);
  decoder_close();
  EXPECT_EQ(g_decoder, nullptr);
  expect_neutral_answers();
}

TEST_F(DecoderFrontTest, OpenWhileReadyStartsAFreshDecoder) {
  ASSERT_TRUE(decoder_open(sys_dict_.constData(), user_dict_.constData()));
  decoder_reset_search();
  ASSERT_GT(decoder_search("a", 1), 0u);
  ASSERT_TRUE(decoder_open(sys_dict_.constData(), user_dict_.constData()));
  // The new decoder holds no letters of the old one's search.
  uint32_t decoded_len = 99;
  const char *letters = decoder_decoded_letters(&decoded_len);
  ASSERT_NE(letters, nullptr);
  EXPECT_STREQ(letters, "");
  EXPECT_EQ(decoded_len, 0u);
}

}  // namespace
}  // namespace ime_pinyin

namespace ime_pinyin {
namespace {

// With n=l, lanfang offers 南方 from the changed reading nan fang beside the
// sentence 兰芳 of the letters as typed: the path's spellings (lan fang) do
// not spell it, and the reading learnt for it must be its own.
TEST(DecoderFrontReadings, ACandidateOfAChangedReadingKeepsItsOwnReading) {
  decoder_close();
  QTemporaryDir dir;
  const QString sys_dict = morvane_test::write_test_dict(dir.path(),
                                                         "兰 900 lan\n"
                                                         "芳 900 fang\n"
                                                         "南 500 nan\n"
                                                         "方 800 fang\n"
                                                         "兰芳 400 lan fang\n"
                                                         "南方 300 nan fang\n");
  ASSERT_TRUE(decoder_open(sys_dict.toUtf8().constData(),
                           dir.filePath(QStringLiteral("user.dict")).toUtf8().constData()));
  ASSERT_TRUE(decoder_set_spelling_options(kFuzzyNL));
  decoder_reset_search();
  const uint32_t count = decoder_search("lanfang", 7);
  uint32_t nanfang = 0;
  for (uint32_t k = 1; k < count && nanfang == 0; ++k) {
    char16 text[8] = {};
    if (decoder_get_candidate(k, text, 8) != nullptr && text[0] == u'南' && text[1] == u'方')
      nanfang = k;
  }
  ASSERT_NE(nanfang, 0u);
  LemmaIdType ids[4];
  uint16_t ends[4];
  ASSERT_EQ(decoder_candidate_lemmas(nanfang, ids, ends, 4), 1u);
  uint16_t splids[4];
  uint16_t starts[5];
  ASSERT_EQ(decoder_path_spellings(splids, starts, 4), 2u);
  SpellingTrie &trie = SpellingTrie::instance();
  EXPECT_STREQ(trie.spelling_str(splids[0]), "LAN");
  ASSERT_EQ(decoder_lemma_spellings(ids[0], splids, 2), 2);
  EXPECT_STREQ(trie.spelling_str(splids[0]), "NAN");
  EXPECT_STREQ(trie.spelling_str(splids[1]), "FANG");
  decoder_close();
}

}  // namespace
}  // namespace ime_pinyin
