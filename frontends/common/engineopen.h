// SPDX-License-Identifier: MIT
// Opening and closing the library's engine for a front end.
#pragma once

#include <QString>

#include "settings.h"

// Opens the engine over the settings' dictionaries (see effective_user_dict
// and effective_system_dict). False with *error naming the dictionary and the
// library's message when it cannot be opened. When it opens but the user
// dictionary cannot be written, *warning says so: typing works, learning is
// not kept. The settings' fuzzy pairs and corrections are set on the engine;
// when the library refuses them (an unknown name), *warning gives its message
// and the engine works without them.
bool open_morvane(const FrontendSettings &settings, const QString &dict_from_binary, QString *error,
                  QString *warning);
// Closes the engine; the user dictionary writes its changes back.
void close_morvane();
