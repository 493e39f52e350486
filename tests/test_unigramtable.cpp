// SPDX-License-Identifier: MIT
#include "unigramtable.h"

#include <QBuffer>
#include <QByteArray>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

using ime_pinyin::UnigramTable;

namespace {

// The last id is 49 and 49 % 9 is 4, so the expected 400 for it proves that the index was read to
// its end.
constexpr uint32_t kSlots = 50;

// Writes sizeof(T) bytes, so callers name T to fix the field's width: 4 bytes for the count, 2 for
// a score, 1 for a code.
template <typename T>
void append_le(QByteArray *bytes, T value) {
  bytes->append(reinterpret_cast<const char *>(&value), sizeof(value));
}

// A score section of kSlots lemmas: code n is worth 100 × n, except code 7, worth 1000;
// lemma x has code x % 9, except lemma 42, which has code 7.
QByteArray score_section() {
  QByteArray section;
  append_le<uint32_t>(&section, kSlots);
  for (uint32_t code = 0; code < UnigramTable::kScoreCodeCount; ++code)
    append_le<uint16_t>(&section, static_cast<uint16_t>(code == 7 ? 1000 : 100 * code));
  for (uint32_t id = 0; id < kSlots; ++id)
    append_le<uint8_t>(&section, static_cast<uint8_t>(id == 42 ? 7 : id % 9));
  return section;
}

// The table keeps the bytes it was loaded from, as it keeps a mapped file.
bool load(const QByteArray &bytes, qint64 *end_pos = nullptr) {
  // Shared ownership lets the bytes outlive this function: the device reads the same array that
  // the table is handed, and the device is gone on return.
  auto kept = std::make_shared<QByteArray>(bytes);
  QBuffer device(kept.get());
  if (!device.open(QIODevice::ReadOnly))
    return false;
  const bool loaded = UnigramTable::instance().load(&device, kept);
  if (end_pos != nullptr)
    *end_pos = device.pos();
  return loaded;
}

class UnigramTableTest : public ::testing::Test {
 protected:
  // The tests share one table instance, and a reload keeps its compensation, so the total has to
  // be put back to 0 here.
  void SetUp() override { table().set_others_total(0); }
  static UnigramTable &table() { return UnigramTable::instance(); }
};

TEST_F(UnigramTableTest, LoadsCodesAndIndexExactly) {
  const QByteArray section = score_section();
  qint64 end_pos = 0;
  ASSERT_TRUE(load(section + "trailing bytes", &end_pos));
  EXPECT_EQ(end_pos, section.size()) << "nothing after the section is read";
  EXPECT_TRUE(table().initialized());
  EXPECT_EQ(table().slot_count(), kSlots);
  EXPECT_EQ(table().others_total(), 0u);
  // By the plain rule lemma 42 would have code 42 % 9 = 6 and score 600.
  EXPECT_EQ(table().score(42), 1000.0f);
  EXPECT_EQ(table().score(5), 500.0f);
  EXPECT_EQ(table().score(kSlots - 1), 400.0f);
  EXPECT_EQ(table().score(0), 0.0f);
}

TEST_F(UnigramTableTest, CompensationWeighsTheOtherDictionariesTotal) {
  // Each expected value equals 800 × ln((1e8 + total) / 1e8), with the sum taken in 32 bits. A
  // total of 1e8 doubles the quotient and gives 800 × ln 2, about 554.5.
  struct Case {
    uint32_t others_total;
    double expected;
  } cases[] = {
      {0, 0.0},
      {1, std::log(1e8 / (1e8 + 1)) * -800.0},
      {100000000, 800.0 * std::log(2.0)},
      {300000000, 800.0 * std::log(4.0)},
      // The sum wraps in 32 bits to 99999999: slightly cheaper than no compensation.
      {UINT32_MAX, std::log(1e8 / 99999999.0) * -800.0},
  };
  for (const Case &c : cases) {
    table().set_others_total(c.others_total);
    EXPECT_EQ(table().others_total(), c.others_total);
    EXPECT_FLOAT_EQ(table().compensation(), static_cast<float>(c.expected)) << c.others_total;
  }
  table().set_others_total(100000000);
  EXPECT_NEAR(table().compensation(), 554.5, 0.05);
  table().set_others_total(0);
  EXPECT_EQ(table().compensation(), 0.0f) << "exactly zero, not a tiny logarithm";
}

TEST_F(UnigramTableTest, ScoreAddsTheCompensationAndReloadKeepsIt) {
  ASSERT_TRUE(load(score_section()));
  table().set_others_total(100000000);
  // Taken before the reload, after which total and compensation disagree, 0 against about 554.5,
  // until set_others_total() runs again.
  const float compensation = table().compensation();
  EXPECT_FLOAT_EQ(table().score(42), 1000.0f + compensation);

  ASSERT_TRUE(load(score_section()));
  EXPECT_EQ(table().others_total(), 0u) << "a reload forgets the total";
  EXPECT_EQ(table().compensation(), compensation) << "but keeps the compensation";
  EXPECT_FLOAT_EQ(table().score(42), 1000.0f + compensation);
}

TEST_F(UnigramTableTest, ItemScoresTruncateTowardZeroAndKeepLow16Bits) {
  // The results are those of saturating to a signed 32-bit integer and keeping its lower half:
  // 70000 leaves 4464, -1 is all ones and leaves 65535, 1e12 becomes 0x7FFFFFFF and leaves 65535,
  // -1e12 becomes 0x80000000 and leaves 0.
  struct Case {
    float score;
    ime_pinyin::LmaScoreType expected;
  } cases[] = {
      {1000.7f, 1000}, {-0.9f, 0}, {70000.0f, 70000 - 65536}, {-1.0f, 65535}, {1e12f, 65535},
      {-1e12f, 0},     {NAN, 0},
  };
  for (const Case &c : cases)
    EXPECT_EQ(UnigramTable::to_item_score(c.score), c.expected) << c.score;
}

TEST_F(UnigramTableTest, ItemScoresFollowTheCompensationAndAReload) {
  ASSERT_TRUE(load(score_section()));
  // The closing 0 follows the wrapped total, so item scores left over from an earlier total would
  // show.
  const uint32_t totals[] = {0, 1, 100000000, UINT32_MAX, 0};
  for (uint32_t total : totals) {
    table().set_others_total(total);
    for (uint32_t id = 0; id < kSlots; ++id)
      ASSERT_EQ(table().item_score(id), UnigramTable::to_item_score(table().score(id)))
          << "lemma " << id << ", others total " << total;
  }
  table().set_others_total(100000000);
  ASSERT_TRUE(load(score_section()));
  // 1000 + 554.5 truncates to 1554.
  EXPECT_EQ(table().item_score(42), UnigramTable::to_item_score(1000.0f + table().compensation()))
      << "a reload keeps the compensation in the item scores too";
}

TEST_F(UnigramTableTest, EveryTruncatedSectionFails) {
  const QByteArray section = score_section();
  for (int size = 0; size < section.size(); ++size) {
    // A good load comes first so that initialized() is true; otherwise the check below could pass
    // on the state left by the previous failure.
    ASSERT_TRUE(load(section));
    EXPECT_FALSE(load(section.left(size))) << size << " bytes";
    EXPECT_FALSE(table().initialized()) << size << " bytes";
  }
  EXPECT_FALSE(table().load(nullptr, nullptr));
}

TEST_F(UnigramTableTest, RefusesASlotCountBeyondTheRemainingBytes) {
  QByteArray section = score_section();
  // The count lies 16 below 2^32, so a size check that adds 16 or more to it in 32 bits would wrap
  // to a small number and let it through.
  const uint32_t huge = 0xFFFFFFF0u;
  std::memcpy(section.data(), &huge, sizeof(huge));
  EXPECT_FALSE(load(section));
  EXPECT_FALSE(table().initialized());
}

}  // namespace
