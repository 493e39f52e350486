// SPDX-License-Identifier: MIT
#include "outputcheck.h"

#include <sys/stat.h>

#include "console.h"
#include "pathbytes.h"

namespace {

// Compares files by device and inode, which stat() reports after following links. A path that
// stat() cannot examine, such as an output that does not exist yet, matches nothing, so a new
// output passes; the first match ends the search.
bool is_same_file(const QString &a, const QString &b) {
  struct stat first {};
  struct stat second {};
  return stat(ime_pinyin::path_to_bytes(a).constData(), &first) == 0 &&
         stat(ime_pinyin::path_to_bytes(b).constData(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace

bool output_is_an_input(const QString &output, const QStringList &inputs) {
  for (const QString &input : inputs) {
    if (is_same_file(output, input)) {
      standard_error() << "morvane-dict: the output " << output << " is the input " << input
                       << "; give -o another file\n";
      return true;
    }
  }
  return false;
}
