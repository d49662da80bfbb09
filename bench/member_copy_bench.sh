#!/usr/bin/env bash
# Deleting one member from a large LZH and a large GZA, as the window's delete
# command asks Unlha32 ("d -n1 -p1 -r0") and Bga32 ("d -i") for it with a
# response file. Both modules write the archive anew beside the old one,
# copying the members they keep byte for byte, and flush it to the disk
# before it takes the old one's place. No other tool deletes from these
# formats, so the reference is the least such a rewrite can cost: `cp` of the
# whole archive followed by `sync` of the copy. Each row prints the median
# time of both, their ratio, and our peak memory.
# Before timing, the result is checked: the archive is smaller by the
# member's size (its random data is stored as it is) and its header, and the
# LZH still lists in lhasa with one member fewer.
#
#   bench/member_copy_bench.sh [BUILD]     (default: build/ beside bench/)
#
# Builds nothing: BUILD/bin must hold unlha32.dll and bga32.dll, and
# BUILD/tests/support the zb_module_call tool. ZB_BENCH_RUNS sets the number
# of timed runs (3); ZB_BENCH_MB the archives' size in MB (512).
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
build=$(cd "$build" && pwd)
call=$build/tests/support/zb_module_call
runs=${ZB_BENCH_RUNS:-3}
megabytes=${ZB_BENCH_MB:-512}

for need in "$build/bin/unlha32.dll" "$build/bin/bga32.dll" "$call"; do
  [ -f "$need" ] || { echo "missing $need: build the modules and zb_module_call first" >&2; exit 1; }
done
for tool in python3 lha /usr/bin/time bc; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$tool is needed" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/zb-member-copy-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tree"

# 64 members of random data and 2,000 small text files, so that the copy
# meets both kinds; the member deleted sits in the middle.
python3 - "$work/tree" "$megabytes" <<'PY'
import os, random, sys
root, total = sys.argv[1], int(sys.argv[2]) * 1024 * 1024
rng = random.Random(7)
for i in range(64):
    with open(os.path.join(root, f"part{i:02}.bin"), "wb") as f:
        f.write(rng.randbytes(total // 64))
for i in range(2000):
    with open(os.path.join(root, f"note{i:04}.txt"), "w") as f:
        f.write(f"note {i} of the member copy benchmark\n" * (1 + i % 50))
PY
victim=part31.bin
printf '"%s"\r\n' "$victim" >"$work/list.rsp"
printf '"*"\r\n' >"$work/all.rsp"

module_call() { "$call" "$build/bin/$1" "$2" "$3"; }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

row() {
  local label=$1 dll=$2 prefix=$3 create=$4 delete=$5 archive=$work/$6
  (cd "$work/tree" && module_call "$dll" "$prefix" "$create \"$archive\" \"$work/tree/\" \"@$work/all.rsp\"") >/dev/null
  cp "$archive" "$work/check"
  module_call "$dll" "$prefix" "$delete \"$work/check\" \"@$work/list.rsp\"" >/dev/null
  local gone=$(($(stat -c %s "$archive") - $(stat -c %s "$work/check"))) part
  part=$(stat -c %s "$work/tree/$victim")
  if [ "$gone" -lt "$part" ] || [ "$gone" -gt $((part + 4096)) ]; then
    echo "$label: the deletion took $gone bytes away, the member holds $part" >&2
    exit 1
  fi
  if [ "$label" = LZH ] && [ "$(lha l "$work/check" | grep -c -E 'part|note')" -ne 2063 ]; then
    echo "$label: lhasa does not list the other 2,063 members" >&2
    exit 1
  fi
  local ours=() copies=() peak=0 start kb
  for _ in $(seq "$runs"); do
    cp "$archive" "$work/ours"
    rm -f "$work/copy"
    sync
    start=$(date +%s.%N)
    /usr/bin/time -f %M -o "$work/mem" "$call" "$build/bin/$dll" "$prefix" "$delete \"$work/ours\" \"@$work/list.rsp\"" >/dev/null
    ours+=("$(echo "$(date +%s.%N) - $start" | bc)")
    kb=$(cat "$work/mem")
    [ "$kb" -gt "$peak" ] && peak=$kb
    start=$(date +%s.%N)
    cp "$archive" "$work/copy"
    sync "$work/copy"
    copies+=("$(echo "$(date +%s.%N) - $start" | bc)")
  done
  local ours_median copy_median
  ours_median=$(printf '%s\n' "${ours[@]}" | median)
  copy_median=$(printf '%s\n' "${copies[@]}" | median)
  printf '%s: delete one of 2,064 members from %d MB: ours %.2f s, cp and sync %.2f s, ratio %s, peak %d MiB\n' \
    "$label" $(($(stat -c %s "$archive") / 1048576)) "$ours_median" "$copy_median" \
    "$(echo "scale=2; $ours_median / $copy_median" | bc)" $((peak / 1024))
  rm -f "$archive" "$work/ours" "$work/copy" "$work/check"
}

row LZH unlha32.dll Unlha "a -jm0 -r0 -x1" "d -n1 -p1 -r0" big.lzh
row GZA bga32.dll Bga "a -l1 -r" "d -i" big.gza
