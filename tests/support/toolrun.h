// SPDX-License-Identifier: MIT
// Runs one of the project's tools as a separate process, as a user would.
#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace morvane_test {

struct ToolRun {
  int exit_code = -1;
  QString out;
  QString err;
};

// Runs program with the arguments, feeding input on standard input. A tool
// that does not start, or does not finish normally within two minutes, is a
// test failure, and the result then has exit code -1.
ToolRun run_tool(const QString &program, const QStringList &args,
                 const QByteArray &input = QByteArray(),
                 const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());

}  // namespace morvane_test
