// SPDX-License-Identifier: MIT
#include "enginelog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

QString engine_log_path() {
  QString state_home = qEnvironmentVariable("XDG_STATE_HOME");
  if (state_home.isEmpty())
    state_home = QDir::home().absoluteFilePath(QStringLiteral(".local/state"));
  return QDir(state_home).absoluteFilePath(QStringLiteral("morvane/ibus-engine.log"));
}

void log_line(const QString &line) {
  const QString path = engine_log_path();
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  if (!file.open(QIODevice::Append | QIODevice::Text))
    return;
  const QString stamp = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
  file.write((stamp + QLatin1Char(' ') + line + QLatin1Char('\n')).toUtf8());
}

void route_qt_log_to_engine_log() {
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &message) {
    log_line(QStringLiteral("morvane: ") + message);
  });
}
