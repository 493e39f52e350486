// SPDX-License-Identifier: MIT
// The IBus engine "morvane": a GObject type IBus instantiates for each input
// context. Every instance translates IBus's key events into the shared key
// handling, one for the process, and shows its panel through IBus's preedit
// and lookup table.
#pragma once

#include <ibus.h>

#include <QString>

#include "settings.h"

// Opens the library with the settings; when that fails the engines pass
// every key through. Returns false and logs why.
bool start_morvane_engines(const FrontendSettings &settings, const QString &dict_from_binary);
void stop_morvane_engines();

GType morvane_ibus_engine_get_type();
