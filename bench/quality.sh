#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Conversion quality: the first candidate of every query of a set against its
# expected hanzi, scored by the set's own scorer.
#
#   bench/quality.sh SET.tsv [SCORER] [-- extra morvane search options]
#
# SET.tsv holds lines "letters<TAB>hanzi<TAB>syllables"; SCORER defaults to
# score.py beside the set. The answers are kept in build/quality/ for a look
# at the errors (SCORER SET.tsv build/quality/answers.txt --errors 20);
# MORVANE_QUALITY_OUT names another folder, so that runs can go side by side.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
set_file=${1:?usage: bench/quality.sh SET.tsv [SCORER] [-- morvane options]}
shift
scorer=$(dirname "$set_file")/score.py
if [ $# -gt 0 ] && [ "$1" != "--" ]; then
  scorer=$1
  shift
fi
[ "${1:-}" = "--" ] && shift

morvane=${MORVANE_BIN:-$here/build/tools/morvane/morvane}
out=${MORVANE_QUALITY_OUT:-$here/build/quality}
mkdir -p "$out"
cut -f1 "$set_file" > "$out/queries.txt"
# A fresh user dictionary, so that nothing learnt elsewhere changes the result.
rm -f "$out/user.dict" "$out/user.dict.bak"
"$morvane" search --batch "$out/queries.txt" --user-dict "$out/user.dict" "$@" > "$out/answers.txt"
python3 "$scorer" "$set_file" "$out/answers.txt"
