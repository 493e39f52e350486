// SPDX-License-Identifier: MIT
#include "dictdef.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks that a failing MV_CHECK throws a std::string with the expression, source path and line,
// and that a passing one throws nothing.
TEST(CheckMacro, FailureThrowsTheExpressionAndTheCheckoutRelativeSource) {
  std::string message;
  int check_line = 0;
  try {
    // The check must stay on the very next line.
    check_line = __LINE__ + 1;
    MV_CHECK(1 + 1 == 3);
  } catch (const std::string &failure) {
    message = failure;
  }
  EXPECT_EQ(message, "Assertion failed: 1 + 1 == 3, file tests/test_check.cpp, line " +
                         std::to_string(check_line));
}

TEST(CheckMacro, PassingCheckDoesNothing) {
  EXPECT_NO_THROW(MV_CHECK(1 + 1 == 2));
}

}  // namespace
