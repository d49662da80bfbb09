#!/usr/bin/env bash
# Builds the libFuzzer targets of the self-extractor's decoders (bzip2, and
# the LZMA family when present) and of the stub's whole reading path with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs them when asked.
#
#   tests/fuzz/build-codecs-fuzz.sh [OUT_DIR]            build only
#   tests/fuzz/build-codecs-fuzz.sh [OUT_DIR] SECONDS    build, then run each target
#
# The seeds are tests/fuzz/corpus/<target>; new inputs go to OUT_DIR/corpus-<target>.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=${1:-${TMPDIR:-/tmp}/zelkobar-codecs-fuzz}
seconds=${2:-}
cxx=${CXX_FUZZ:-clang++}
if ! command -v "$cxx" >/dev/null; then
  echo "clang++ is needed for libFuzzer" >&2
  exit 1
fi
mkdir -p "$out"
flags=(-std=c++20 -O1 -g -fno-omit-frame-pointer -fsanitize=fuzzer,address,undefined
       -fno-sanitize-recover=undefined -I"$root/archivers/codecs")
targets=()
build() {  # name, sources...
  local name=$1; shift
  "$cxx" "${flags[@]}" "$here/${name}_fuzz.cpp" "$@" -o "$out/${name}_fuzz"
  targets+=("$name")
  echo "built $out/${name}_fuzz"
}
build bzip2 "$root"/archivers/codecs/bzip2/*.cpp
if [[ -f "$here/lzma_fuzz.cpp" ]]; then
  build lzma "$root"/archivers/codecs/lzma/*.cpp
fi
if [[ -f "$here/sevenzip_fuzz.cpp" ]]; then
  build sevenzip "$root"/archivers/codecs/lzma/*.cpp "$root"/archivers/codecs/sevenzip/*.cpp
fi
# The extractor stub's whole reading path, over every codec it carries.
build sfx "$root"/archivers/sfx/{SfxExtractor,SfxZip,SfxBga}.cpp "$root"/archivers/codecs/lzma/*.cpp \
  "$root"/archivers/codecs/sevenzip/*.cpp "$root"/archivers/codecs/bzip2/*.cpp \
  "$root"/archivers/codecs/bga/BgaFormat.cpp "$root"/archivers/codecs/cab/{CabinetReader,Checksum}.cpp \
  $(ls "$root"/archivers/codecs/lzh/*.cpp) -I"$root/archivers/sfx" -lz
if [[ -n "$seconds" ]]; then
  for target in "${targets[@]}"; do
    mkdir -p "$out/corpus-$target"
    seeds=("$here/corpus/$target")
    [ "$target" = sfx ] && seeds=("$here"/corpus/{lzh,cab,bga,sevenzip})
    "$out/${target}_fuzz" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 \
      -artifact_prefix="$out/${target}-" "$out/corpus-$target" "${seeds[@]}"
  done
fi
