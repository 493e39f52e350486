#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian packages of the checkout with dpkg-buildpackage:
#
#   scripts/build-packages.sh [OUT]      # OUT is build/packages by default
#
# The .deb files land in OUT. dpkg-buildpackage writes them beside the source
# folder, so the checkout's files (committed or not, ignored ones left out)
# are copied into OUT/morvane and built there. DEB_BUILD_OPTIONS and
# DEB_BUILD_PROFILES are honoured (nocheck skips the test suite); the build
# uses every core.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-build/packages}")
src=$out/morvane

rm -rf "$out"
mkdir -p "$src"
git ls-files -z --cached --others --exclude-standard |
  tar --null --files-from=- --ignore-failed-read -cf - 2>/dev/null | tar -xf - -C "$src"

DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:-} parallel=$(nproc)"
export DEB_BUILD_OPTIONS
(cd "$src" && dpkg-buildpackage -b -us -uc)
ls "$out"/*.deb
