// SPDX-License-Identifier: MIT
#include "toolrun.h"

#include <gtest/gtest.h>

#include <QProcess>

namespace morvane_test {

// Starts the program in the given environment, writes the whole input, closes the write channel so
// that the tool sees end of file, then waits and collects the exit code and both output streams,
// decoded as UTF-8.
ToolRun run_tool(const QString &program, const QStringList &args, const QByteArray &input,
                 const QProcessEnvironment &environment) {
  QProcess process;
  process.setProcessEnvironment(environment);
  process.start(program, args);
  ToolRun run;
  if (!process.waitForStarted()) {
    ADD_FAILURE() << program.toStdString()
                  << " did not start: " << process.errorString().toStdString();
    return run;
  }
  process.write(input);
  process.closeWriteChannel();
  if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit) {
    ADD_FAILURE() << program.toStdString()
                  << " did not finish: " << process.errorString().toStdString();
    return run;
  }
  // Reached only after a normal exit; the early returns above leave the default of -1.
  run.exit_code = process.exitCode();
  run.out = QString::fromUtf8(process.readAllStandardOutput());
  run.err = QString::fromUtf8(process.readAllStandardError());
  return run;
}

}  // namespace morvane_test
