#!/usr/bin/env bash
# Deleting one entry from a 1 GB ZIP, as the window's delete command asks the
# ZIP module for it ("-d -q" with a response file naming the entry), against
# `zip -d` on the same archive. Both rewrite the archive without the entry and
# copy the other members as they stand; the rows print the median time of
# each side, their ratio (goal: 1.10 or less) and the peak memory of ours.
# The module writes the new archive beside the old one and flushes it to the
# disk before it takes the old one's place, so that a crash never leaves a
# half-written archive; zip -d does not flush. The second row therefore
# times zip -d followed by `sync` of the archive, the same guarantee.
# Before timing, both results are checked: the same entries are left, and
# `unzip -t` passes.
#
#   bench/edit_delete_bench.sh [BUILD]     (default: build/ beside bench/)
#
# Builds nothing: BUILD/bin must hold Zip32j.dll and BUILD/tests/support the
# zb_module_call tool. ZB_BENCH_RUNS sets the number of timed runs (3);
# ZB_BENCH_MB the archive's size in MB (1024).
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
build=$(cd "$build" && pwd)
module=$build/bin/Zip32j.dll
call=$build/tests/support/zb_module_call
runs=${ZB_BENCH_RUNS:-3}
megabytes=${ZB_BENCH_MB:-1024}

for need in "$module" "$call"; do
  if [ ! -x "$need" ] && [ ! -f "$need" ]; then
    echo "missing $need: build the modules and zb_module_call first" >&2
    exit 1
  fi
done
for tool in zip unzip python3 /usr/bin/time; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$tool is needed" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/zb-delete-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tree"

# 64 members of random data (stored as deflate finds them: no smaller) and a
# few small text files; the entry deleted sits in the middle of the archive.
python3 - "$work/tree" "$megabytes" <<'PY'
import os, random, sys
root, total = sys.argv[1], int(sys.argv[2]) * 1024 * 1024
rng = random.Random(7)
count = 64
for i in range(count):
    with open(os.path.join(root, f"part{i:02}.bin"), "wb") as f:
        f.write(rng.randbytes(total // count))
for i in range(16):
    with open(os.path.join(root, f"note{i:02}.txt"), "w") as f:
        f.write("a note of the delete benchmark\n" * 200)
PY
(cd "$work/tree" && zip -q -1 "$work/big.zip" ./*)
victim=part31.bin
printf '"%s"\r\n' "$victim" >"$work/list.rsp"
size=$(stat -c %s "$work/big.zip")
echo "delete: one entry of $(unzip -Z1 "$work/big.zip" | wc -l) from a $((size / 1048576)) MB ZIP"

ours() { "$call" "$module" Zip "-d -q \"$1\" \"@$work/list.rsp\""; }
reference() { zip -q -d "$1" "$victim"; }

# Once, before timing: both leave the same entries, intact.
cp "$work/big.zip" "$work/ours.zip"
cp "$work/big.zip" "$work/ref.zip"
ours "$work/ours.zip" >/dev/null
reference "$work/ref.zip"
if ! diff <(unzip -Z1 "$work/ours.zip" | sort) <(unzip -Z1 "$work/ref.zip" | sort) >/dev/null; then
  echo "the module left other entries than zip -d" >&2
  exit 1
fi
unzip -tq "$work/ours.zip" >/dev/null || { echo "unzip -t fails on our archive" >&2; exit 1; }
if unzip -Z1 "$work/ours.zip" | grep -qx "$victim"; then
  echo "the entry is still there" >&2
  exit 1
fi

# Timed runs: each on a fresh copy, the file cache warm for both sides.
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
ours_times=()
ref_times=()
synced_times=()
peak=0
for _ in $(seq "$runs"); do
  cp "$work/big.zip" "$work/ours.zip"
  cp "$work/big.zip" "$work/ref.zip"
  sync
  start=$(date +%s.%N)
  /usr/bin/time -f %M -o "$work/mem" "$call" "$module" Zip "-d -q \"$work/ours.zip\" \"@$work/list.rsp\"" >/dev/null
  ours_times+=("$(echo "$(date +%s.%N) - $start" | bc)")
  kb=$(cat "$work/mem")
  [ "$kb" -gt "$peak" ] && peak=$kb
  start=$(date +%s.%N)
  reference "$work/ref.zip"
  ref_times+=("$(echo "$(date +%s.%N) - $start" | bc)")
  cp "$work/big.zip" "$work/ref.zip"
  sync
  start=$(date +%s.%N)
  reference "$work/ref.zip"
  sync "$work/ref.zip"
  synced_times+=("$(echo "$(date +%s.%N) - $start" | bc)")
done
ours_median=$(printf '%s\n' "${ours_times[@]}" | median)
ref_median=$(printf '%s\n' "${ref_times[@]}" | median)
synced_median=$(printf '%s\n' "${synced_times[@]}" | median)
ratio=$(echo "scale=2; $ours_median / $ref_median" | bc)
synced_ratio=$(echo "scale=2; $ours_median / $synced_median" | bc)
printf 'delete one entry: ours %.2f s, zip -d %.2f s, ratio %s (goal 1.10), peak %d MiB\n' \
  "$ours_median" "$ref_median" "$ratio" $((peak / 1024))
printf 'delete one entry, both on the disk: ours %.2f s, zip -d and sync %.2f s, ratio %s\n' \
  "$ours_median" "$synced_median" "$synced_ratio"
