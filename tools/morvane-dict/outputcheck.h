// SPDX-License-Identifier: MIT
// Refusing an output file that is one of the command's inputs: writing it
// would replace the file the command reads (a lexicon, pair counts, a system
// dictionary) with what it made from it.
#pragma once

#include <QString>
#include <QStringList>

// True, with a message on standard error, when OUTPUT names the same existing
// file as one of INPUTS (one device and inode, however the paths are written:
// through links, "..", or another spelling).
bool output_is_an_input(const QString &output, const QStringList &inputs);
