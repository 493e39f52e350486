// SPDX-License-Identifier: MIT
// The subcommands of morvane-dict. Each takes the arguments after its name,
// writes its results to standard output and its errors to standard error,
// and returns the process exit status.
#pragma once

#include <QStringList>

enum ExitStatus {
  kExitOk = 0,
  kExitFailure = 1,  // the command ran and failed: bad input, invalid file, nothing found
  kExitUsage = 2,    // the arguments were wrong; the caller prints the usage text
};

// build LEXICON -o FILE: compiles a text lexicon into a system dictionary.
int run_build(const QStringList &args);
// info FILE: section counts, file size and whether the file validates.
int run_info(const QStringList &args);
// lookup FILE LETTERS: the lemmas the dictionary holds for a spelling string.
int run_lookup(const QStringList &args);
// pairs COUNTS --sys-dict FILE -o FILE: builds the pair model of a system dictionary.
int run_pairs(const QStringList &args);
