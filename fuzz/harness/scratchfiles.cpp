// SPDX-License-Identifier: MIT
#include "scratchfiles.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace morvane_fuzz {
namespace {

// Keeps the harnesses' files in one temporary folder, created on first use and shared through a
// function-local static. Paths are handed out encoded for the file system and decoded again before
// QFile uses them. A folder or file that cannot be made ends the process through fail_check.
const QTemporaryDir &scratch_dir() {
  static const QTemporaryDir dir;
  if (!dir.isValid())
    fail_check("cannot create the scratch folder", dir.errorString().toUtf8());
  return dir;
}

}  // namespace

QByteArray scratch_path(const char *name) {
  return QFile::encodeName(scratch_dir().filePath(QString::fromLatin1(name)));
}

QByteArray write_scratch_file(const char *name, const uint8_t *data, size_t size) {
  const QByteArray path = scratch_path(name);
  QFile file(QFile::decodeName(path));
  // A short write counts as a failure too.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      file.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size)) !=
          static_cast<qint64>(size))
    fail_check("cannot write the scratch file", path);
  return path;
}

void remove_scratch_file(const char *name) {
  QFile::remove(QFile::decodeName(scratch_path(name)));
}

void fail_check(const char *what, const QByteArray &detail) {
  std::fprintf(stderr, "fuzz check failed: %s %s\n", what, detail.constData());
  std::fflush(stderr);
  // abort runs no static destructors, so the scratch folder stays on disk.
  std::abort();
}

}  // namespace morvane_fuzz
