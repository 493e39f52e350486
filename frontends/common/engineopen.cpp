// SPDX-License-Identifier: MIT
#include "engineopen.h"

#include <morvane/morvane.h>

#include <QDir>
#include <QFileInfo>

namespace {

// Makes the folder of the user dictionary at `path` when it is missing, so
// that the engine can create the file there; returns why the dictionary
// cannot be written, or an empty string.
QString prepare_user_dict(const QString &path) {
  const QFileInfo file(path);
  if (file.exists())
    return file.isWritable() ? QString() : QStringLiteral("the file is read-only");
  const QString folder = file.absolutePath();
  if (!QDir().mkpath(folder))
    return QStringLiteral("its folder %1 cannot be made").arg(folder);
  return QFileInfo(folder).isWritable() ? QString()
                                        : QStringLiteral("its folder %1 is read-only").arg(folder);
}

}  // namespace

bool open_morvane(const FrontendSettings &settings, const QString &dict_from_binary, QString *error,
                  QString *warning) {
  Morvane::InitArg init;
  init.enablePinyin = true;
  init.sysDictPath = effective_system_dict(settings, dict_from_binary);
  init.usrDictPath = effective_user_dict(settings);
  if (!QFileInfo::exists(init.sysDictPath)) {
    *error = QStringLiteral("no system dictionary at %1").arg(init.sysDictPath);
    return false;
  }
  const QString problem = prepare_user_dict(init.usrDictPath);
  Morvane::Error err;
  if (!Morvane::Initialize(init, err)) {
    *error = QStringLiteral("system dictionary %1, user dictionary %2: %3")
                 .arg(init.sysDictPath, init.usrDictPath, err.getMsg());
    return false;
  }
  QStringList warnings;
  if (!problem.isEmpty())
    warnings.append(QStringLiteral("the user dictionary %1 cannot be written (%2): what is typed "
                                   "is not learned across restarts")
                        .arg(init.usrDictPath, problem));
  Morvane::SpellingOptions spelling;
  spelling.fuzzy = settings.fuzzy;
  spelling.corrections = settings.corrections;
  if (!Morvane::SetSpellingOptions(spelling, err))
    warnings.append(QStringLiteral("fuzzy pinyin and corrections are off: %1").arg(err.getMsg()));
  *warning = warnings.join(QStringLiteral("; "));
  return true;
}

void close_morvane() {
  Morvane::Destroy();
}
