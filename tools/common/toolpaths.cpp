// SPDX-License-Identifier: MIT
#include "toolpaths.h"

#include <morvane/morvaneconfig.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

// The folder of the running executable. QCoreApplication knows it once it
// exists; before that the kernel's link to the executable tells.
QString executable_dir() {
  if (QCoreApplication::instance() != nullptr)
    return QCoreApplication::applicationDirPath();
  // The inner `QFileInfo` reads the link and the outer one takes the folder of its target; the
  // folder of the link itself would be /proc/self.
  return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath();
}

}  // namespace

QString default_system_dict() {
  const QDir dir(executable_dir());
  const QString in_build_tree = dir.absoluteFilePath(QStringLiteral("../../data/system.dict"));
  // The build tree is tried first, so a tool run from there uses the dictionary built with it even
  // when another is installed.
  if (QFileInfo::exists(in_build_tree))
    return QDir::cleanPath(in_build_tree);
  const QString beside_install =
      dir.absoluteFilePath(QStringLiteral("../share/morvane/system.dict"));
  if (QFileInfo::exists(beside_install))
    return QDir::cleanPath(beside_install);
  return QStringLiteral(MORVANE_SYSTEM_DICT_PATH);
}

QString default_user_dict() {
  QString data_home = qEnvironmentVariable("XDG_DATA_HOME");
  // An unset variable gives a null string, which also counts as empty, so one test covers both
  // cases.
  if (data_home.isEmpty())
    data_home = QDir::home().absoluteFilePath(QStringLiteral(".local/share"));
  const QString folder = QDir(data_home).absoluteFilePath(QStringLiteral("morvane"));
  // `mkpath` also creates missing parent folders and accepts a folder that already exists.
  QDir().mkpath(folder);
  return QDir(folder).absoluteFilePath(QStringLiteral("user.dict"));
}
