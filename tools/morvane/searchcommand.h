// SPDX-License-Identifier: MIT
// `morvane search`: searches letters given as arguments or a file of queries.
#pragma once

#include <QStringList>

// The help text of the command.
QString search_help();
// Runs the command on its arguments (the command name not included) and
// returns the exit status: 0 on success, 1 when a call failed, 2 for a usage error.
int run_search_command(const QStringList &arguments);
