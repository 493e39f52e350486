// SPDX-License-Identifier: MIT
#include "settings.h"

#include <morvane/morvaneconfig.h>

#include <dlfcn.h>

#include <QDir>
#include <QFileInfo>

#include <algorithm>

#include "toolpaths.h"

int FrontendSettings::clamped_page_size() const {
  return std::clamp(page_size, kMinPageSize, kMaxPageSize);
}

QStringList listed_names(const QString &comma_separated) {
  QStringList names;
  for (const QString &name : comma_separated.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    if (!name.trimmed().isEmpty())
      names.append(name.trimmed());
  }
  return names;
}

QString installed_system_dict(const QString &relative_from_binary) {
  // The binary this function is linked into: the addon library inside the
  // framework's process, or the engine executable.
  Dl_info info{};
  if (dladdr(reinterpret_cast<void *>(&installed_system_dict), &info) != 0 &&
      info.dli_fname != nullptr) {
    const QDir binary_dir = QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absoluteDir();
    const QString beside = QDir::cleanPath(binary_dir.absoluteFilePath(relative_from_binary));
    if (QFileInfo::exists(beside))
      return beside;
  }
  return QStringLiteral(MORVANE_SYSTEM_DICT_PATH);
}

QString effective_user_dict(const FrontendSettings &settings) {
  return settings.user_dict.isEmpty() ? default_user_dict() : settings.user_dict;
}

QString effective_system_dict(const FrontendSettings &settings,
                              const QString &relative_from_binary) {
  return settings.system_dict.isEmpty() ? installed_system_dict(relative_from_binary)
                                        : settings.system_dict;
}
