// SPDX-License-Identifier: MIT
// System dictionaries for tests, compiled from lexicon text written in the test.
#pragma once

#include <QByteArray>
#include <QString>

namespace morvane_test {

// Compiles the lexicon text with build_dictionary into dir/name and returns the
// file's path; on a build or write error it records a GoogleTest failure and
// returns "".
QString write_test_dict(const QString &dir, const QByteArray &lexicon,
                        const QString &name = "system.dict");

// Builds the pair model of the dictionary file from the counts (the format
// of data/pair_counts.tsv) into the file at path; records a GoogleTest
// failure and returns false when it cannot.
bool write_test_pair_model(const QString &dict_path, const QByteArray &counts, const QString &path,
                           const QByteArray &hanzi_counts = QByteArray());

}  // namespace morvane_test
