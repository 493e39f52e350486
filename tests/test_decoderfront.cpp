// SPDX-License-Identifier: MIT
// The decoder front: neutral answers without a decoder, a decoder left in
// place when it does not open, and closing in any state.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "decoderfront.h"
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
