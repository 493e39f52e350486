// SPDX-License-Identifier: MIT
#include "punctuation.h"

QString Punctuation::convert(char key) {
  switch (key) {
    case ',':
      return QStringLiteral("，");
    case '.':
      return QStringLiteral("。");
    case '?':
      return QStringLiteral("？");
    case '!':
      return QStringLiteral("！");
    case ':':
      return QStringLiteral("：");
    case ';':
      return QStringLiteral("；");
    case '\\':
      return QStringLiteral("、");
    case '(':
      return QStringLiteral("（");
    case ')':
      return QStringLiteral("）");
    case '<':
      return QStringLiteral("《");
    case '>':
      return QStringLiteral("》");
    case '^':
      return QStringLiteral("……");
    case '$':
      return QStringLiteral("￥");
    case '"':
      double_open_ = !double_open_;
      return double_open_ ? QStringLiteral("”") : QStringLiteral("“");
    case '\'':
      single_open_ = !single_open_;
      return single_open_ ? QStringLiteral("’") : QStringLiteral("‘");
    default:
      return {};
  }
}
