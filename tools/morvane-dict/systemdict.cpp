// SPDX-License-Identifier: MIT
#include "systemdict.h"

#include <string>

#include "console.h"
#include "pathbytes.h"

// Turns the engine's two ways of failing, a false return with a report and a thrown std::string,
// into one text that is empty on success. open_system_dict builds on it and prints that text with
// the path.
QString open_failure(const QString &path, ime_pinyin::DictTrie *dict) {
  try {
    if (dict->open_dict(ime_pinyin::path_to_bytes(path).constData(), ime_pinyin::kSysDictIdStart,
                        ime_pinyin::kSysDictIdEnd))
      return QString();
    const std::string report = dict->open_report();
    // An empty report needs a substitute, because an empty result would mean success.
    return report.empty() ? QStringLiteral("the engine refuses to open it")
                          : QString::fromStdString(report);
  } catch (const std::string &failure) {
    return QString::fromStdString(failure);
  }
}

bool open_system_dict(const QString &path, ime_pinyin::DictTrie *dict) {
  const QString failure = open_failure(path, dict);
  if (failure.isEmpty())
    return true;
  standard_error() << "morvane-dict: " << path << " is not a valid system dictionary (" << failure
                   << ")\n";
  return false;
}
