#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Records every candidate list the command-line host gives for a set of
# queries, so that a change meant to alter speed only can be shown to leave
# every result byte-identical.
#
#   bench/compare_outputs.sh MORVANE_BIN SYSTEM_DICT OUT_DIR [REFERENCE_DIR] -- QUERY_FILE...
#
# For each query file (one query a line, '#' lines and blank lines skipped)
# it writes, as one JSON object a query:
#   NAME.page0.jsonl     page 0 with 10 candidates a page
#   NAME.page1-3.jsonl   pages 1 to 3 with 10 candidates a page
#   NAME.all.jsonl       the whole candidate list (one page of 2000)
#   NAME.typing.jsonl    page 0 of every prefix of every query (typing)
#   NAME.typing-all.sha  a digest of the whole list of every prefix
# Given a REFERENCE_DIR made by an earlier run, it compares every file with
# cmp and exits non-zero on the first difference.
set -euo pipefail

if [[ $# -lt 5 ]]; then
  sed -n '6,7p' "$0" >&2
  exit 2
fi
bin=$1
dict=$2
out=$3
shift 3
reference=""
if [[ $1 != "--" ]]; then
  reference=$1
  shift
fi
[[ $1 == "--" ]] || { echo "expected -- before the query files" >&2; exit 2; }
shift

mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A fresh, empty user dictionary for every run, so that no run sees another's.
search() {
  rm -f "$work/user.dict"
  "$bin" search --sys-dict "$dict" --user-dict "$work/user.dict" --json "$@"
}

for queries in "$@"; do
  name=$(basename "$queries" .txt)
  grep -v -e '^#' -e '^[[:space:]]*$' "$queries" > "$work/$name.queries"
  # Every prefix of every query, one a line, in typing order.
  awk '{ for (n = 1; n <= length($0); ++n) print substr($0, 1, n) }' \
    "$work/$name.queries" > "$work/$name.prefixes"

  search --page-size 10 --page 0 --batch "$work/$name.queries" > "$out/$name.page0.jsonl"
  : > "$out/$name.page1-3.jsonl"
  for page in 1 2 3; do
    search --page-size 10 --page "$page" --batch "$work/$name.queries" >> "$out/$name.page1-3.jsonl"
  done
  search --page-size 2000 --page 0 --batch "$work/$name.queries" > "$out/$name.all.jsonl"
  search --page-size 10 --page 0 --batch "$work/$name.prefixes" > "$out/$name.typing.jsonl"
  search --page-size 2000 --page 0 --batch "$work/$name.prefixes" | sha256sum > "$out/$name.typing-all.sha"
done

if [[ -n $reference ]]; then
  status=0
  for file in "$reference"/*; do
    if ! cmp "$file" "$out/$(basename "$file")"; then
      status=1
    fi
  done
  if [[ $status -eq 0 ]]; then
    echo "outputs unchanged: $(ls "$reference" | wc -l) files identical"
  fi
  exit $status
fi
