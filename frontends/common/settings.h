// SPDX-License-Identifier: MIT
// The settings both front ends offer, with their defaults. Each front end
// reads them from its framework's own configuration and hands them over here.
#pragma once

#include <QString>
#include <QStringList>

struct FrontendSettings {
  static constexpr int kMinPageSize = 1;
  static constexpr int kMaxPageSize = 10;  // the labels 1 to 9 and 0

  int page_size = 9;
  bool prediction = true;   // offer the next words after a commit
  bool punctuation = true;  // Chinese punctuation while in Chinese mode
  QString user_dict;        // empty: the command-line host's default_user_dict()
  QString system_dict;      // empty: the installed system dictionary
  QStringList fuzzy;        // fuzzy pairs that are on, by name (z=zh, n=l, ...)
  QStringList corrections;  // slip corrections that are on, by name (ign, uei, ...)

  // The page size brought into [kMinPageSize, kMaxPageSize].
  int clamped_page_size() const;
};

// The names of a comma-separated setting ("z=zh, n=l"), blanks and empty
// names dropped.
QStringList listed_names(const QString &comma_separated);

// The system dictionary installed beside the front end that runs:
// `relative_from_binary` leads from the folder of the loaded binary (the addon
// library or the engine executable) to it. When that file does not exist, the
// path recorded at configure time is returned, so that a message names where
// the dictionary was expected.
QString installed_system_dict(const QString &relative_from_binary);

// The paths the engine is opened with: the settings' ones, or the defaults.
QString effective_user_dict(const FrontendSettings &settings);
QString effective_system_dict(const FrontendSettings &settings,
                              const QString &relative_from_binary);
