// SPDX-License-Identifier: MIT
#include "utf16.h"

#include <gtest/gtest.h>

#include <vector>

using ime_pinyin::char16;
using ime_pinyin::u16_compare;
using ime_pinyin::u16_compare_n;
using ime_pinyin::u16_copy_n;

namespace {

// Widens each byte to one unit and appends the terminating zero. The cast keeps bytes from 0x80 up
// from being sign-extended where `char` is signed.
std::vector<char16> u16(const char *ascii) {
  std::vector<char16> units;
  for (const char *p = ascii; *p; ++p)
    units.push_back(static_cast<unsigned char>(*p));
  units.push_back(0);
  return units;
}

TEST(Utf16Compare, ReturnsDifferenceOfFirstUnequalUnits) {
  // When one string is a prefix of the other, its terminator takes part in the comparison: "ab"
  // against "abc" gives 0 - 'c'.
  struct Case {
    const char *a, *b;
    int expected;
  } cases[] = {
      {"abc", "abc", 0}, {"abc", "abd", 'c' - 'd'}, {"ab", "abc", -'c'}, {"abc", "ab", 'c'},
      {"", "", 0},
  };
  for (const Case &c : cases)
    EXPECT_EQ(u16_compare(u16(c.a).data(), u16(c.b).data()), c.expected) << c.a << " " << c.b;

  // Read as signed 16-bit values, 0xFFFF would be -1 and sort below 1.
  const char16 high[] = {0xFFFF, 0}, low[] = {0x0001, 0};
  EXPECT_EQ(u16_compare(high, low), 0xFFFF - 1) << "units compare as unsigned";
}

TEST(Utf16Compare, BoundedComparisonStopsAfterNUnitsOrAtEnd) {
  EXPECT_EQ(u16_compare_n(u16("abcx").data(), u16("abcy").data(), 3), 0);
  EXPECT_EQ(u16_compare_n(u16("abcx").data(), u16("abcy").data(), 4), 'x' - 'y');
  // The bound of 8 is larger than the three units of each buffer, so the comparison has to end at
  // the shared zero or it would read past them.
  EXPECT_EQ(u16_compare_n(u16("ab").data(), u16("ab").data(), 8), 0);
  EXPECT_EQ(u16_compare_n(u16("a").data(), u16("b").data(), 0), 0);
}

TEST(Utf16Copy, CopiesThroughTheFirstZeroWithoutAddingATerminator) {
  std::vector<char16> src = u16("ab");
  // The 9s are markers: any that survive show which units the copy left alone.
  char16 dst[5] = {9, 9, 9, 9, 9};
  EXPECT_EQ(u16_copy_n(dst, src.data(), 5), dst);
  EXPECT_EQ(dst[0], 'a');
  EXPECT_EQ(dst[2], 0);
  EXPECT_EQ(dst[3], 9) << "nothing is written after the copied zero";

  char16 partial[3] = {9, 9, 9};
  u16_copy_n(partial, src.data(), 1);
  EXPECT_EQ(partial[0], 'a');
  EXPECT_EQ(partial[1], 9) << "no terminator of its own";
}

TEST(Utf16Copy, RejectsNullAndZeroLengthAndKeepsSelfCopy) {
  char16 buf[2] = {'x', 0};
  EXPECT_EQ(u16_copy_n(nullptr, buf, 2), nullptr);
  EXPECT_EQ(u16_copy_n(buf, nullptr, 2), nullptr);
  // Both pointers are valid here, so the null result comes from the length alone.
  EXPECT_EQ(u16_copy_n(buf, buf + 1, 0), nullptr);
  EXPECT_EQ(u16_copy_n(buf, buf, 2), buf);
  EXPECT_EQ(buf[0], 'x');
}

TEST(Utf16Copy, OverlappingRangesCopyCorrectlyInBothDirections) {
  char16 forward[6] = {'a', 'b', 'c', 'd', 'e', 0};
  // Copying upwards from the first unit would read units already overwritten and spread 'a' over
  // the whole range, so this overlap has to be copied from the end.
  u16_copy_n(forward + 1, forward, 4);  // destination inside the source range
  EXPECT_EQ(std::vector<char16>(forward, forward + 6),
            (std::vector<char16>{'a', 'a', 'b', 'c', 'd', 0}));

  char16 backward[6] = {'a', 'b', 'c', 'd', 'e', 0};
  // The opposite overlap needs the opposite direction: copying from the end would spread 'e'. The
  // last 'e' stays because only units 0 to 3 are written.
  u16_copy_n(backward, backward + 1, 4);
  EXPECT_EQ(std::vector<char16>(backward, backward + 6),
            (std::vector<char16>{'b', 'c', 'd', 'e', 'e', 0}));
}

}  // namespace
