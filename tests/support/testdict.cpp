// SPDX-License-Identifier: MIT
#include "testdict.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "dictbuilder.h"

namespace morvane_test {

// Builds a dictionary from a lexicon and writes it to a file for a test, returning its path. A
// failure is recorded but does not stop the test, so callers must check for a null path.
QString write_test_dict(const QString &dir, const QByteArray &lexicon, const QString &name) {
  QByteArray bytes;
  QString error;
  if (!morvane_dict::build_dictionary(lexicon, &bytes, &error)) {
    ADD_FAILURE() << "test lexicon does not build: " << error.toStdString();
    return QString();
  }
  const QString path = QDir(dir).filePath(name);
  QFile file(path);
  // A short write counts as a failure too.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
    ADD_FAILURE() << "cannot write " << path.toStdString() << ": "
                  << file.errorString().toStdString();
    return QString();
  }
  return path;
}

}  // namespace morvane_test
