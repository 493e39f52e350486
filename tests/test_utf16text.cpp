// SPDX-License-Identifier: MIT
// A candidate's units into a QString that may be reused: the text is what
// QString::fromUtf16 makes of the units before the first zero, whatever the
// string held, and a copy of the string made before keeps its text.
#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <vector>

#include "utf16text.h"

namespace {

using ime_pinyin::char16;
using Morvane::internal::assign_utf16_to_zero;

struct Case {
  std::vector<char16> units;
  int length;
};

TEST(Utf16TextTest, UnitsUpToTheFirstZeroReadAsFromUtf16Would) {
  const Case cases[] = {
      {{0x4E2D, 0x6587}, 2},          // the whole length
      {{0x4E2D, 0x6587, 0x5B57}, 2},  // a shorter length than the units
      {{0x4E2D, 0, 0x6587}, 3},       // a zero inside: the text ends there
      {{0, 0x4E2D}, 2},               // a zero first: an empty text
      {{0x4E2D}, 0},                  // no units
      {{0xFEFF, 0x4E2D, 0}, 3},       // a leading byte order mark is read as one
      {{0xD83D, 0xDE00}, 2},          // a surrogate pair stays as it is
      {{0xFF01, 0xFFFF}, 2},          // units near the byte order marks stay as they are
  };
  const QString reused_as[] = {QString(), QString(""), QString("ab"), QString("abcdefgh")};
  for (const Case &c : cases) {
    const auto end = std::find(c.units.data(), c.units.data() + c.length, 0);
    const QString expected =
        QString::fromUtf16(c.units.data(), static_cast<int>(end - c.units.data()));
    for (const QString &before : reused_as) {
      QString text = before;
      const QString kept = text;  // shares the buffer until text is written
      assign_utf16_to_zero(c.units.data(), c.length, &text);
      EXPECT_EQ(expected, text) << c.length << " units into " << before.toStdString();
      EXPECT_EQ(expected.isNull(), text.isNull());
      EXPECT_EQ(before, kept);
    }
  }
}

}  // namespace
