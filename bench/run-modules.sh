#!/usr/bin/env bash
# Builds the benchmarks and runs the module rows in one go: Tar32 TGZ
# extraction against bsdtar, Unzip32 extraction against unzip, Zip32j level-6
# creation against zip (all on one ~200 MB mixed tree), Zip32j's creation
# against zip on 32,600 mixed files and on 100,000 small files (time and peak
# memory, with their goals), then 7-zip32's listing of a 100,000-entry
# archive against 7zz and its refusal of a crafted 7Z whose header claims
# 1 GiB. Each program prints its rows with their ratios and peak memory.
#
#   bench/run-modules.sh [--size MB] [--runs N]   (the size of the mixed tree)
#
# The build goes to build-bench/ beside build/ (ZB_BENCH_BUILD to change it).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${ZB_BENCH_BUILD:-$top/build-bench}
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$top" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
    -DZELKOBAR_BUILD_BENCH=ON -DZELKOBAR_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target zb_module_bench zb_zip_bench zb_zip32j_trees_bench zb_sevenzip32_bench >/dev/null
bin="$build/bin"
work=$(mktemp -d "${TMPDIR:-/tmp}/zb-module-benches-XXXXXX")
trap 'rm -rf "$work"' EXIT

echo "== Tar32 on the mixed tree"
"$bin/zb_module_bench" "$@" --keep --work "$work/module-bench"
echo
echo "== Unzip32 and Zip32j on the same tree"
"$bin/zb_zip_bench" "$@" --tree "$work/module-bench/tree" --work "$work/zip"
echo
echo "== Zip32j creation of many files"
runs=()
for ((i = 1; i <= $#; ++i)); do
  [ "${!i}" = --runs ] && j=$((i + 1)) && runs=(--runs "${!j}")
done
"$bin/zb_zip32j_trees_bench" "${runs[@]}" --work "$work/zip32j-trees"
echo
echo "== 7-zip32 listing of 100,000 entries"
"$bin/zb_sevenzip32_bench" --work "$work/sevenzip32"
