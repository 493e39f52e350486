// SPDX-License-Identifier: MIT
#include "testdict.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "dictbuilder.h"
#include "dicttrie.h"
#include "pairmodelbuilder.h"

namespace morvane_test {

// Builds dictionary and pair model files for tests from text. Failures go through ADD_FAILURE,
// which marks the test failed but lets it run on, so callers still have to check the returned path
// or bool. write_test_pair_model opens a finished dictionary file, so write_test_dict comes first.
QString write_test_dict(const QString &dir, const QByteArray &lexicon, const QString &name) {
  QByteArray bytes;
  QString error;
  if (!morvane_dict::build_dictionary(lexicon, &bytes, &error)) {
    ADD_FAILURE() << "test lexicon does not build: " << error.toStdString();
    return QString();
  }
  const QString path = QDir(dir).filePath(name);
  QFile file(path);
  // A short write counts as a failure, as does the -1 of a failed one.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
    ADD_FAILURE() << "cannot write " << path.toStdString() << ": "
                  << file.errorString().toStdString();
    return QString();
  }
  return path;
}

bool write_test_pair_model(const QString &dict_path, const QByteArray &counts, const QString &path,
                           const QByteArray &hanzi_counts) {
  ime_pinyin::DictTrie dict;
  // The temporary from toUtf8 lives until the call returns, so the pointer stays valid throughout
  // it.
  if (!dict.open_dict(dict_path.toUtf8().constData(), ime_pinyin::kSysDictIdStart,
                      ime_pinyin::kSysDictIdEnd)) {
    ADD_FAILURE() << "cannot open " << dict_path.toStdString();
    return false;
  }
  QByteArray model;
  QString error;
  // The model is built in memory first, so counts that do not build leave the file at path
  // untouched.
  if (!morvane_dict::build_pair_model(counts, hanzi_counts, dict, {}, &model, &error)) {
    ADD_FAILURE() << "test counts do not build: " << error.toStdString();
    return false;
  }
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(model) != model.size()) {
    ADD_FAILURE() << "cannot write " << path.toStdString();
    return false;
  }
  return true;
}

}  // namespace morvane_test
