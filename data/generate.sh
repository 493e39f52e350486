#!/bin/sh
# SPDX-License-Identifier: MIT
#
# Regenerates data/lexicon.txt from pinned sources (see README.md):
#   - dict.txt of the Debian package python3-jieba (downloaded, not installed)
#   - readings by the npm package pinyin-pro (version pinned in package.json)
#   - traditional-only entries filtered out with Debian's opencc
#   - the corpus counts in corpus_counts.tsv
#
#   generate.sh [--recount] [make_lexicon.py options]
#
# --recount first rebuilds corpus_counts.tsv from the Debian packages
# libreoffice-help-zh-cn and debian-handbook (downloaded, not installed).
# Other arguments go to make_lexicon.py (for example --corpus-weight 30).
set -eu

recount=no
if [ "${1:-}" = "--recount" ]; then
  recount=yes
  shift
fi

JIEBA_VERSION=0.42.1-3
JIEBA_DICT_SHA256=7197c3211ddd98962b036cdf40324d1ea2bfaa12bd028e68faa70111a88e12a8
OPENCC_VERSION=1.1.6+ds1-1
PINYIN_PRO_VERSION=3.29.5
LIBREOFFICE_HELP_VERSION=4:7.4.7-1+deb12u14
HANDBOOK_VERSION=11.20220922
CORPUS_MIN_COUNT=2
# Merge parameters chosen on the development set (see README.md); arguments
# given to this script come after them and win.
MERGE_OPTIONS="--corpus-weight 200 --single-corpus-weight 75 --single-list-floor 70 --phrase-weight 100 --pair-min-count 2 --triple-min-count 2 --max-lemmas 275000"

here=$(cd "$(dirname "$0")" && pwd)
cd "$here"

fail() {
  echo "generate.sh: $*" >&2
  exit 1
}

for tool in python3 node npm opencc apt-get dpkg-deb dpkg-query sha256sum; do
  command -v "$tool" >/dev/null 2>&1 || fail "needs $tool"
done

for package in opencc libopencc-data; do
  installed=$(dpkg-query -W -f='${Version}' "$package" 2>/dev/null || true)
  [ "$installed" = "$OPENCC_VERSION" ] ||
    fail "needs $package $OPENCC_VERSION (found '${installed:-none}'): apt-get install $package=$OPENCC_VERSION"
done

pinyin_pro_installed() {
  node -e 'console.log(require("./node_modules/pinyin-pro/package.json").version)' 2>/dev/null || true
}
if [ "$(pinyin_pro_installed)" != "$PINYIN_PRO_VERSION" ]; then
  npm ci --no-audit --no-fund --loglevel=error
fi
[ "$(pinyin_pro_installed)" = "$PINYIN_PRO_VERSION" ] || fail "needs pinyin-pro $PINYIN_PRO_VERSION"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

chown _apt "$work" 2>/dev/null || true  # lets apt fetch without its root warning

# fetch PACKAGE VERSION: downloads and unpacks a Debian package into $work/PACKAGE.
fetch() {
  (cd "$work" && apt-get download -q "$1=$2") || fail "cannot download $1 $2"
  dpkg-deb -x "$work/$1"_*.deb "$work/$1"
}

fetch python3-jieba "$JIEBA_VERSION"
dict=$(find "$work/python3-jieba" -path '*/jieba/dict.txt' | head -n 1)
[ -n "$dict" ] || fail "python3-jieba has no jieba/dict.txt"
echo "$JIEBA_DICT_SHA256  $dict" | sha256sum -c --quiet - || fail "unexpected dict.txt"

if [ "$recount" = yes ]; then
  fetch libreoffice-help-zh-cn "$LIBREOFFICE_HELP_VERSION"
  fetch debian-handbook "$HANDBOOK_VERSION"
  # The segmenter is the pure-Python module of the package just unpacked.
  PYTHONPATH=$(dirname "$(dirname "$dict")") python3 count_corpus.py \
    "$work/libreoffice-help-zh-cn/usr/share/libreoffice/help/zh-CN" \
    "$work/debian-handbook/usr/share/doc/debian-handbook/html/zh-CN" \
    --output corpus_counts.tsv --min-count "$CORPUS_MIN_COUNT" \
    --source-note "Sources: libreoffice-help-zh-cn $LIBREOFFICE_HELP_VERSION, debian-handbook $HANDBOOK_VERSION zh-CN, segmented by python3-jieba $JIEBA_VERSION."
fi

python3 make_lexicon.py --word-list "$dict" --corpus-counts corpus_counts.tsv --output lexicon.txt \
  --source-note "Sources: python3-jieba $JIEBA_VERSION dict.txt, pinyin-pro $PINYIN_PRO_VERSION, opencc $OPENCC_VERSION t2s." \
  $MERGE_OPTIONS "$@"
