#!/usr/bin/env bash
# Builds the LZH codec fuzz target with clang's libFuzzer, AddressSanitizer
# and UndefinedBehaviorSanitizer, and optionally runs it.
#
#   tests/fuzz/build-lzh-fuzz.sh [OUT_DIR] [SECONDS]
#
# OUT_DIR defaults to $TMPDIR/zelkobar-lzh-fuzz. With SECONDS the target runs
# that long on a copy of the seed corpus (tests/fuzz/corpus/lzh), leaving
# any crash input in OUT_DIR.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=${1:-${TMPDIR:-/tmp}/zelkobar-lzh-fuzz}
seconds=${2:-}
cxx=${CXX_FUZZ:-clang++}
if ! command -v "$cxx" >/dev/null; then
  echo "clang++ is needed for libFuzzer" >&2
  exit 1
fi
mkdir -p "$out"
"$cxx" -std=c++20 -O1 -g -fno-omit-frame-pointer -fsanitize=fuzzer,address,undefined \
  -fno-sanitize-recover=undefined -I"$root/archivers/codecs" \
  "$here/lzh_fuzz.cpp" "$root"/archivers/codecs/lzh/*.cpp -o "$out/lzh_fuzz"
echo "built $out/lzh_fuzz"
if [[ -n "$seconds" ]]; then
  mkdir -p "$out/corpus"
  cp -n "$here"/corpus/lzh/* "$out/corpus/" 2>/dev/null || true
  cd "$out"
  ./lzh_fuzz corpus -max_total_time="$seconds" -max_len=8192 -rss_limit_mb=2048 -print_final_stats=1
fi
