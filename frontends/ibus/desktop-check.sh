#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The IBus engine as a person sees it: Xvfb, a D-Bus session, ibus-daemon with
# its own candidate panel and the build tree's component, a GTK text field
# that takes its input through the IBus GTK module; xdotool types
# woshizhongguoren and space, and two screenshots are saved:
#   BUILD/ibus-composing.png  (the preedit and the candidate window)
#   BUILD/ibus-committed.png  (the text in the field)
#
#   frontends/ibus/desktop-check.sh [BUILD]     # BUILD is build/ by default
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-$here/../../build}")
component_dir=$build/frontends/ibus/component
[ -f "$component_dir/morvane.xml" ] || { echo "no component in $component_dir: build first" >&2; exit 1; }
command -v ibus-daemon >/dev/null || { echo "ibus is missing: run scripts/bootstrap.sh" >&2; exit 1; }
DESKTOP_CHECK_NAME=ibus
DESKTOP_PYTHON=$(sed -n 's/^MORVANE_TEST_PYTHON:INTERNAL=//p' "$build/CMakeCache.txt")
# shellcheck source=../common/desktop-session.sh
source "$here/../common/desktop-session.sh"
desktop_start

mkdir -p "$XDG_CONFIG_HOME/morvane"
printf '[General]\nSystemDictionary=%s\n' "$build/data/system.dict" >"$XDG_CONFIG_HOME/morvane/ibus.conf"
# IBus keeps its settings in GSettings: in memory here, nothing of the
# machine's own is read or changed.
export GSETTINGS_BACKEND=memory
export IBUS_ADDRESS=unix:path=$XDG_RUNTIME_DIR/ibus-socket
# The daemon also needs its own components (the panel and the settings).
IBUS_COMPONENT_PATH=$component_dir:$(pkg-config --variable=pkgdatadir ibus-1.0)/component ibus-daemon --address="$IBUS_ADDRESS" --emoji-extension=disable \
  --cache=none --verbose >"$DESKTOP_HOME/ibus-daemon.log" 2>&1 &
DESKTOP_PIDS+=($!)
for _ in $(seq 100); do ibus list-engine >/dev/null 2>&1 && break; sleep 0.1; done

export GTK_IM_MODULE=ibus
desktop_window
ibus engine morvane || { cat "$DESKTOP_HOME/ibus-daemon.log" >&2; exit 1; }
sleep 1
desktop_type_and_capture "$build" woshizhongguoren
