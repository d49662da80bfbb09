#!/usr/bin/env bash
# Builds the libFuzzer targets of the CAB and GZA/BZA codecs and of Cab32's
# reading path (CabSet over libmspack) with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs them when asked.
#
#   tests/fuzz/build-cab-bga-fuzz.sh [OUT_DIR]            build only
#   tests/fuzz/build-cab-bga-fuzz.sh [OUT_DIR] SECONDS    build, then run each target
#
# The seeds are tests/fuzz/corpus/{cab,bga} (cabset starts from the cab seeds);
# new inputs go to OUT_DIR/corpus-*.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
out="${1:-${TMPDIR:-/tmp}/zb-fuzz-cab-bga}"
seconds="${2:-}"
cxx="${CXX_FUZZ:-$(command -v clang++-14 || command -v clang++)}"

mkdir -p "$out"
flags=(-std=c++20 -g -O1 -fno-omit-frame-pointer
       -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       -I "$root/archivers/codecs")

"$cxx" "${flags[@]}" -o "$out/cab_fuzz" "$here/cab_fuzz.cpp" \
  "$root"/archivers/codecs/cab/{Checksum,MsZipEncoder,CabSpool,CabinetWriter,CabinetOutput,CabinetReader}.cpp -lz
"$cxx" "${flags[@]}" -o "$out/bga_fuzz" "$here/bga_fuzz.cpp" \
  "$root"/archivers/codecs/bga/{BgaFormat,BgaIo,BgaArchive}.cpp -lz -lbz2
"$cxx" "${flags[@]}" -I "$root/archivers" -I "$root/archivers/abi" $(pkg-config --cflags libmspack) \
  -o "$out/cabset_fuzz" "$here/cabset_fuzz.cpp" \
  "$root"/archivers/cab32/CabSet.cpp "$root"/archivers/common/Paths.cpp $(pkg-config --libs libmspack)
echo "built $out/cab_fuzz, $out/bga_fuzz and $out/cabset_fuzz"

if [ -n "$seconds" ]; then
  for target in cab bga cabset; do
    seeds="$here/corpus/$target"
    [ "$target" = cabset ] && seeds="$here/corpus/cab"
    mkdir -p "$out/corpus-$target"
    "$out/${target}_fuzz" -max_total_time="$seconds" -max_len=262144 -rss_limit_mb=2048 \
      -artifact_prefix="$out/${target}-" "$out/corpus-$target" "$seeds"
  done
fi
