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

}  // namespace morvane_test
