#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs with apt-get whatever the build and the tests need and is missing.
set -euo pipefail

packages=(cmake ninja-build g++ pkg-config qtbase5-dev libgtest-dev libgmock-dev libbenchmark-dev
          clang libclang-rt-14-dev clang-format python3 tmux
          debhelper dpkg-dev lintian
          # the front ends, their end-to-end tests (D-Bus from Python) and desktop checks
          libfcitx5core-dev fcitx5-modules-dev fcitx5 fcitx5-frontend-gtk3
          libibus-1.0-dev ibus ibus-gtk3 gir1.2-ibus-1.0
          dbus python3-dbus python3-gi gir1.2-gtk-3.0
          xvfb xdotool imagemagick fonts-wqy-microhei)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
