#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian packages, checks them with lintian, installs them with
# apt-get, uses the installed files as a user and a developer would (the
# tools, pkg-config, find_package), then purges them and checks that none of
# their files is left. Needs root (or sudo): it installs into the system.
#
#   scripts/test-packages.sh [OUT]      # OUT is build/packages by default
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-build/packages}")
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
# Nothing of a build tree or a staged install may be found instead of /usr:
# neither through the build tools' variables nor through those the front
# ends' end-to-end tests take for a build tree.
unset PKG_CONFIG_PATH CMAKE_PREFIX_PATH LD_LIBRARY_PATH MORVANE_SYSTEM_DICT MORVANE_CLI \
  MORVANE_FCITX5_ADDON_DIR MORVANE_FCITX5_DATA_DIR MORVANE_FCITX5_SYSTEM_ADDON_DIR \
  MORVANE_IBUS_COMPONENT_DIR

echo "-- build (tests skipped: the test command runs them on its own build)"
DEB_BUILD_OPTIONS="nocheck noautodbgsym" DEB_BUILD_PROFILES=nocheck \
  scripts/build-packages.sh "$out" >"$out.log" 2>&1 || {
  tail -n 40 "$out.log"
  exit 1
}
debs=("$out"/*.deb)
packages=()
for deb in "${debs[@]}"; do
  packages+=("$(dpkg-deb --field "$deb" Package)")
done
echo "packages: ${packages[*]}"

echo "-- lintian"
lintian_ok=0
lintian --fail-on error "${debs[@]}" >"$out.lintian" 2>&1 || lintian_ok=$?
grep -v 'root privileges' "$out.lintian" || true
[ "$lintian_ok" -eq 0 ]

scratch=$(mktemp -d)
purge() {
  "${sudo_cmd[@]}" apt-get purge -y -qq "${packages[@]}" >/dev/null 2>&1 || true
  rm -rf "$scratch"
}
trap purge EXIT

echo "-- install"
(cd "$out" && DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq \
  -o DPkg::Lock::Timeout=300 ./*.deb >/dev/null)

echo "-- the installed tools, with the installed dictionary as their default"
[ "$(command -v morvane)" = /usr/bin/morvane ]
morvane search --user-dict "$scratch/user.dict" zhongguo | grep -q "candidates: 中国"
morvane-dict info /usr/share/morvane/system.dict | grep -q "valid: yes"
# The word-pair model lies beside the dictionary, where Initialize looks for it.
[ -f /usr/share/morvane/system.pairs ]

echo "-- pkg-config and find_package(Morvane) find the installed files"
systemdict=$(pkg-config --variable=systemdict morvane)
[ "$systemdict" = /usr/share/morvane/system.dict ] && [ -f "$systemdict" ]
# shellcheck disable=SC2046 # pkg-config prints several words on purpose
g++ -std=c++17 -fPIC examples/search.cpp -o "$scratch/search-pkgconfig" \
  $(pkg-config --cflags --libs morvane)
"$scratch/search-pkgconfig" nihao | grep -q "candidates: 你好"
cmake -S examples -B "$scratch/example" -G Ninja >/dev/null
grep -qx "Morvane_DIR:PATH=/usr/lib/.*/cmake/Morvane" "$scratch/example/CMakeCache.txt"
cmake --build "$scratch/example" >/dev/null
"$scratch/example/morvane-example" zhongguo | grep -q "candidates: 中国"

echo "-- the front ends end to end: fcitx5 and ibus-daemon find them in their own folders"
for frontend in fcitx5 ibus; do
  /usr/bin/python3 "frontends/tests/test_${frontend}_e2e.py" >"$out.$frontend.log" 2>&1 || {
    cat "$out.$frontend.log"
    exit 1
  }
  echo "$frontend: $(grep -E '^Ran [0-9]+ tests' "$out.$frontend.log"), $(tail -n 1 "$out.$frontend.log")"
done

echo "-- purge, then no file of the packages is left"
files=$(for deb in "${debs[@]}"; do dpkg-deb --fsys-tarfile "$deb" | tar -t; done | sed 's|^\./|/|' | sort -u)
trap - EXIT
purge
left=0
while IFS= read -r path; do
  [ "$path" = / ] && continue
  path=${path%/}
  if [ -L "$path" ] || [ -f "$path" ]; then
    echo "left after purge: $path"
    left=1
  elif [ -d "$path" ] && ! dpkg-query -S "$path" >/dev/null 2>&1; then
    # A folder may stay only while another package owns it.
    echo "folder left after purge, owned by no package: $path"
    left=1
  fi
done <<<"$files"
for package in "${packages[@]}"; do
  if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed"; then
    echo "still installed: $package"
    left=1
  fi
done
[ "$left" -eq 0 ]
echo "$(wc -l <<<"$files") paths of the packages checked after purge"
echo "packages built, clean under lintian, installed, used and purged"
