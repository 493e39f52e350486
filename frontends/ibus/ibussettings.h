// SPDX-License-Identifier: MIT
// The IBus engine's settings: an INI file, $XDG_CONFIG_HOME/morvane/ibus.conf
// (~/.config when unset), read when the engine starts.
//
//   [General]
//   PageSize=9
//   Prediction=true
//   ChinesePunctuation=true
//   UserDictionary=          (empty: $XDG_DATA_HOME/morvane/user.dict)
//   SystemDictionary=        (empty: the installed one)
#pragma once

#include <QString>

#include "settings.h"

QString ibus_settings_path();
// The settings of the file; a missing file or key keeps the default.
FrontendSettings read_ibus_settings(const QString &path);
