#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The fcitx5 addon as a person sees it: Xvfb, a D-Bus session, fcitx5 with
# the build tree's addon and its candidate window, a GTK text field that
# takes its input through fcitx5's GTK module; xdotool types
# woshizhongguoren and space, and two screenshots are saved:
#   BUILD/fcitx5-composing.png  (the preedit and the candidate window)
#   BUILD/fcitx5-committed.png  (the text in the field)
#
#   frontends/fcitx5/desktop-check.sh [BUILD]     # BUILD is build/ by default
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-$here/../../build}")
addon_dir=$build/frontends/fcitx5/addon
[ -f "$addon_dir/libmorvane-fcitx5.so" ] || { echo "no addon in $addon_dir: build first" >&2; exit 1; }
command -v fcitx5 >/dev/null || { echo "fcitx5 is missing: run scripts/bootstrap.sh" >&2; exit 1; }
DESKTOP_CHECK_NAME=fcitx5
DESKTOP_PYTHON=$(sed -n 's/^MORVANE_TEST_PYTHON:INTERNAL=//p' "$build/CMakeCache.txt")
# shellcheck source=../common/desktop-session.sh
source "$here/../common/desktop-session.sh"
desktop_start

# Morvane first in the group: every new input context starts with it.
mkdir -p "$XDG_CONFIG_HOME/fcitx5/conf"
cat >"$XDG_CONFIG_HOME/fcitx5/profile" <<PROFILE
[Groups/0]
Name=Default
Default Layout=us
DefaultIM=morvane

[Groups/0/Items/0]
Name=morvane
Layout=

[Groups/0/Items/1]
Name=keyboard-us
Layout=

[GroupOrder]
0=Default
PROFILE
printf 'SystemDictionary=%s\n' "$build/data/system.dict" >"$XDG_CONFIG_HOME/fcitx5/conf/morvane.conf"

FCITX_ADDON_DIRS=$addon_dir:$(pkg-config --variable=libdir Fcitx5Core)/fcitx5 \
  XDG_DATA_DIRS=$build/frontends/fcitx5/share:${XDG_DATA_DIRS:-/usr/local/share:/usr/share} \
  fcitx5 --disable=all --enable=xcb,classicui,dbus,dbusfrontend,keyboard,morvane \
  >"$DESKTOP_HOME/fcitx5.log" 2>&1 &
DESKTOP_PIDS+=($!)
for _ in $(seq 100); do
  dbus-send --session --print-reply --dest=org.fcitx.Fcitx5 /controller \
    org.fcitx.Fcitx.Controller1.CurrentInputMethod >/dev/null 2>&1 && break
  sleep 0.1
done

export GTK_IM_MODULE=fcitx
desktop_window
desktop_type_and_capture "$build" woshizhongguoren
