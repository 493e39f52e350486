#!/bin/sh
# SPDX-License-Identifier: MIT
# Fails when the shared library given exports a symbol outside namespace
# Morvane; lists the offenders.
#   check_exports.sh LIBRARY
set -eu
exported=$(nm -D --defined-only "$1" | c++filt | awk '{ $1 = ""; $2 = ""; sub(/^  /, ""); print }')
[ -n "$exported" ] || { echo "no exported symbols in $1" >&2; exit 1; }
others=$(printf '%s\n' "$exported" | grep -v '^Morvane::' || true)
if [ -n "$others" ]; then
  printf 'exported outside Morvane:\n%s\n' "$others" >&2
  exit 1
fi
printf '%s\n' "$exported" | grep -q '^Morvane::SearchByPinyin(' || { echo "SearchByPinyin is not exported" >&2; exit 1; }
