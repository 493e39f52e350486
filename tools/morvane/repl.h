// SPDX-License-Identifier: MIT
// `morvane repl`: a candidate window on the terminal, or, when standard input
// is not a terminal, one line of numbered candidates for each input line.
#pragma once

#include <QStringList>

// The help text of the command.
QString repl_help();
// Runs the command on its arguments (the command name not included) and
// returns the exit status: 0 on success, 1 when a call failed, 2 for a usage error.
int run_repl_command(const QStringList &arguments);
