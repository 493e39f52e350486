// SPDX-License-Identifier: MIT
// The engine's log. ibus-daemon drops the standard error of the engines it
// starts, so the engine appends its lines to
// $XDG_STATE_HOME/morvane/ibus-engine.log (~/.local/state when unset); the
// library's own warnings go there too.
#pragma once

#include <QString>

QString engine_log_path();
// Sends Qt's log (the library's warnings) to the engine's log.
void route_qt_log_to_engine_log();
void log_line(const QString &line);
