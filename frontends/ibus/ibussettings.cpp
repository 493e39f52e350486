// SPDX-License-Identifier: MIT
#include "ibussettings.h"

#include <QDir>
#include <QSettings>

QString ibus_settings_path() {
  QString config_home = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (config_home.isEmpty())
    config_home = QDir::home().absoluteFilePath(QStringLiteral(".config"));
  return QDir(config_home).absoluteFilePath(QStringLiteral("morvane/ibus.conf"));
}

FrontendSettings read_ibus_settings(const QString &path) {
  const QSettings file(path, QSettings::IniFormat);
  FrontendSettings settings;
  settings.page_size = file.value(QStringLiteral("PageSize"), settings.page_size).toInt();
  settings.prediction = file.value(QStringLiteral("Prediction"), settings.prediction).toBool();
  settings.punctuation =
      file.value(QStringLiteral("ChinesePunctuation"), settings.punctuation).toBool();
  settings.user_dict = file.value(QStringLiteral("UserDictionary")).toString();
  settings.system_dict = file.value(QStringLiteral("SystemDictionary")).toString();
  // The INI reader splits an unquoted value at its commas into a list.
  const auto names = [&file](const QString &key) {
    return listed_names(file.value(key).toStringList().join(QLatin1Char(',')));
  };
  settings.fuzzy = names(QStringLiteral("FuzzyPairs"));
  settings.corrections = names(QStringLiteral("Corrections"));
  return settings;
}
