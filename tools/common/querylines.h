// SPDX-License-Identifier: MIT
// The check that a line of text input can be read (a query, a lexicon line),
// shared by the commands that read their input a line at a time.
#pragma once

#include <QByteArray>
#include <QString>

// Why a line (without its line feed) cannot be a query, or an empty string
// when it can; then *letters holds its text, trimmed.
QString line_problem(const QByteArray &line, QString *letters);
