#!/usr/bin/env bash
# Cab32's extraction of a cabinet of many small files (32,600 text files,
# about 230 MB, in one MSZIP cabinet made by gcab) against cabextract, as the
# program calls the module ("-x -o -i"). Both sides are checked to give the
# same files, then timed alternately; the row prints the median of each side
# and their ratio (goal: 1.05 or less).
#
#   bench/cab_extract_many_bench.sh [BUILD]   (default: build-bench/, then build/)
#
# Builds nothing: BUILD/bin must hold cab32.dll and BUILD/tests/support (or
# build/tests/support) the zb_module_call tool. ZB_BENCH_RUNS sets the number
# of timed runs (5).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build-bench}
[ -f "$build/bin/cab32.dll" ] || build=$top/build
module=$build/bin/cab32.dll
call=$build/tests/support/zb_module_call
[ -x "$call" ] || call=$top/build/tests/support/zb_module_call
runs=${ZB_BENCH_RUNS:-5}
for need in "$module" "$call"; do
  [ -f "$need" ] || { echo "missing $need: build it first" >&2; exit 1; }
done
for tool in gcab cabextract python3 bc; do
  command -v "$tool" >/dev/null || { echo "$tool is needed" >&2; exit 1; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/zb-cab-many-XXXXXX")
trap 'rm -rf "$work"' EXIT

python3 - "$work/tree" <<'PY'
import os, random, sys
root = sys.argv[1]
rng = random.Random(3)
words = [bytes(rng.choice(b"abcdefghijklmnop") for _ in range(rng.randint(2, 8))) for _ in range(2000)]
for i in range(32600):
    folder = os.path.join(root, f"d{i // 300:03}")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, f"f{i:05}.txt"), "wb") as f:
        f.write(b" ".join(rng.choices(words, k=rng.randint(200, 1600))))
PY
(cd "$work/tree" && find . -type f | sed 's|^\./||' | sort | xargs gcab -c -z "$work/c.cab")
echo "tree: $(find "$work/tree" -type f | wc -l) files, $(du -sm "$work/tree" | cut -f1) MB; cabinet $(( $(stat -c %s "$work/c.cab") / 1000000 )) MB"

ours() { rm -rf "$work/o1"; "$call" "$module" Cab "-x -o -i \"$work/c.cab\" \"$work/o1/\""; }
theirs() { rm -rf "$work/o2"; cabextract -q -d "$work/o2" "$work/c.cab"; }
ours; theirs
diff -r "$work/o1" "$work/o2" >/dev/null || { echo "Cab32 and cabextract extract different files" >&2; exit 1; }
seconds() { local start; start=$(date +%s.%N); "$@" >/dev/null; echo "$(date +%s.%N) - $start" | bc; }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
a=(); b=()
for _ in $(seq "$runs"); do
  a+=("$(seconds ours)")
  b+=("$(seconds theirs)")
done
o=$(printf '%s\n' "${a[@]}" | median)
t=$(printf '%s\n' "${b[@]}" | median)
printf 'Cab32 extraction of many small files: ours %.2f s, cabextract %.2f s, ratio %s (goal 1.05)\n' \
  "$o" "$t" "$(echo "scale=2; $o / $t" | bc)"
