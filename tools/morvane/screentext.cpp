// SPDX-License-Identifier: MIT
#include "screentext.h"

#include <QVector>

namespace {

// Measures text in terminal columns and cuts it to a given number of them, at the end or at the
// front. The cuts work on code points rather than QString's UTF-16 units, so a surrogate pair is
// not split, and they add characters from the kept side until the next one would not fit.
const QString kEllipsis = QStringLiteral("\u2026");

// East Asian wide and full-width ranges: hangul jamo, CJK radicals to Yi,
// hangul syllables, compatibility ideographs, vertical and small forms,
// full-width forms, and the supplementary ideographic planes.
int char_width(uint code_point) {
  const bool wide = (code_point >= 0x1100 && code_point <= 0x115F) ||
                    (code_point >= 0x2E80 && code_point <= 0xA4CF) ||
                    (code_point >= 0xAC00 && code_point <= 0xD7A3) ||
                    (code_point >= 0xF900 && code_point <= 0xFAFF) ||
                    (code_point >= 0xFE30 && code_point <= 0xFE4F) ||
                    (code_point >= 0xFF00 && code_point <= 0xFF60) ||
                    (code_point >= 0xFFE0 && code_point <= 0xFFE6) ||
                    (code_point >= 0x20000 && code_point <= 0x3FFFD);
  return wide ? 2 : 1;
}

}  // namespace

int display_width(const QString &text) {
  int width = 0;
  for (uint code_point : text.toUcs4())
    width += char_width(code_point);
  return width;
}

QString fit_head(const QString &text, int columns) {
  if (display_width(text) <= columns)
    return text;
  const QVector<uint> code_points = text.toUcs4();
  // With "你好吗" (6 columns) and columns = 4, 1 + 2 = 3 fits but 3 + 2 = 5 does not, so the result
  // is "你…". It can be one column short, as a wide character is not halved.
  int width = 1;  // the ellipsis
  int kept = 0;
  while (kept < code_points.size() && width + char_width(code_points[kept]) <= columns)
    width += char_width(code_points[kept++]);
  return QString::fromUcs4(code_points.constData(), kept) + kEllipsis;
}

QString fit_tail(const QString &text, int columns) {
  if (display_width(text) <= columns)
    return text;
  const QVector<uint> code_points = text.toUcs4();
  int width = 1;  // the ellipsis
  int start = code_points.size();
  // start ends on the first code point kept: "pinyin: nihao" cut to 6 columns goes from 13 down to
  // 8 and gives "…nihao".
  while (start > 0 && width + char_width(code_points[start - 1]) <= columns)
    width += char_width(code_points[--start]);
  return kEllipsis + QString::fromUcs4(code_points.constData() + start, code_points.size() - start);
}
