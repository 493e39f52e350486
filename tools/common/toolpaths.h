// SPDX-License-Identifier: MIT
// Default file locations of the command-line tools.
//
// Both functions only compute paths; neither opens the dictionary it names.
#pragma once

#include <QString>

// The bundled system dictionary, found relative to the running executable:
// <build>/data/system.dict in the build tree (tools live in <build>/tools/<tool>/),
// <prefix>/share/morvane/system.dict after installation (tools in <prefix>/bin/).
// When neither file exists (an installation that was moved, say), the path
// that the configuration header records for the installed dictionary is
// returned, so that an error message names the place where it was expected.
QString default_system_dict();

// The user dictionary: $XDG_DATA_HOME/morvane/user.dict, or
// ~/.local/share/morvane/user.dict when XDG_DATA_HOME is unset or empty.
// The folder is created when it does not exist yet; the file is left to the
// engine, which creates it on first use.
QString default_user_dict();
