// SPDX-License-Identifier: MIT
#include "querylines.h"

#include <QTextCodec>

// Looks for a NUL byte first, then decodes the line as UTF-8, where invalid bytes and a sequence
// cut off at the end both count as failures.
QString line_problem(const QByteArray &line, QString *letters) {
  const int nul = line.indexOf('\0');
  if (nul >= 0)
    return QStringLiteral("a NUL byte at byte %1").arg(nul + 1);
  QTextCodec::ConverterState state;
  *letters = QTextCodec::codecForName("UTF-8")->toUnicode(line.constData(), line.size(), &state);
  if (state.invalidChars > 0 || state.remainingChars > 0)
    return QStringLiteral("bytes that are not UTF-8");
  *letters = letters->trimmed();
  return QString();
}
