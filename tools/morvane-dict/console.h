// SPDX-License-Identifier: MIT
// Standard output and standard error as UTF-8 text streams.
#pragma once

#include <QTextStream>

inline QTextStream &standard_output() {
  static QTextStream stream(stdout);
  return stream;
}

inline QTextStream &standard_error() {
  static QTextStream stream(stderr);
  return stream;
}
