#!/usr/bin/env bash
# The extractor stub: its size, and how fast a self-extracting archive
# extracts under wine (x.exe /S /D=...) against the same archive extracted
# natively by our module (Unlha32 "x", 7-zip32 "x", Cab32 "-x", Unzip32
# "-x", Bga32 "x"). One row per format:
# the median time of each side and their ratio (goal: within 2x), after a
# check that both give the same files. wine's own start-up (a few hundred
# ms with a warm prefix) is part of the stub's time.
#
#   bench/sfx_bench.sh [BUILD]     (default: build/ beside bench/)
#
# Builds nothing: BUILD/bin must hold the modules and zelkobar-sfx.exe, and
# BUILD/tests/support the zb_module_call tool. ZB_BENCH_RUNS sets the
# number of timed runs (3).
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
build=$(cd "$build" && pwd)
modules=$build/bin
call=$build/tests/support/zb_module_call
runs=${ZB_BENCH_RUNS:-3}
for need in "$modules/zelkobar-sfx.exe" "$modules/unlha32.dll" "$modules/7-zip32.dll" "$modules/cab32.dll" \
  "$modules/Zip32j.dll" "$modules/unzip32.dll" "$modules/bga32.dll" "$call"; do
  [ -f "$need" ] || { echo "missing $need: build it first" >&2; exit 1; }
done
command -v wine >/dev/null || { echo "wine is needed (scripts/setup.sh installs it)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/zb-sfx-bench-XXXXXX")
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
wineboot -i >/dev/null 2>&1 || true

# About 60 MB: text that compresses, random data that does not, many small files.
python3 - "$work/in" <<'PY'
import os, random, sys
root = sys.argv[1]
rng = random.Random(7)
words = [bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 9))) for _ in range(3000)]
for i in range(400):
    d = os.path.join(root, f"src/part{i // 50}")
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, f"file{i:03}.txt"), "wb") as f:
        f.write(b" ".join(rng.choices(words, k=rng.randint(200, 8000))))
os.makedirs(os.path.join(root, "data"), exist_ok=True)
for i in range(4):
    with open(os.path.join(root, "data", f"blob{i}.bin"), "wb") as f:
        f.write(rng.randbytes(8 << 20))
with open(os.path.join(root, "docs.txt"), "wb") as f:
    f.write(b"\n".join(b" ".join(rng.choices(words, k=12)) for _ in range(400000)))
PY
printf '"*"\r\n' >"$work/list.rsp"
echo "stub: $(stat -c %s "$modules/zelkobar-sfx.exe") bytes (goal: under 400 KB)"
echo "tree: $(find "$work/in" -type f | wc -l) files, $(( $(du -sb "$work/in" | cut -f1) / 1000000 )) MB"

"$call" "$modules/unlha32.dll" Unlha "a -jm2 -x1 -jsz1 -jss1 -z0 -a1 -r2 \"$work/a.lzh\" \"$work/in/\" \"@$work/list.rsp\"" >/dev/null
"$call" "$modules/unlha32.dll" Unlha "s -x1 -a1 -jsz1 -gw4 \"$work/a.lzh\" \"$work/\"" >/dev/null
"$call" "$modules/7-zip32.dll" SevenZip "a -t7z -r0 -ms=on -mhc=on -mx=5 \"$work/b.7z\" \"$work/in/\" \"@$work/list.rsp\"" >/dev/null
"$call" "$modules/7-zip32.dll" SevenZip "a -t7z -sfx7zC.sfx -r0 -ms=on -mhc=on -mx=5 \"$work/b.exe\" \"$work/in/\" \"@$work/list.rsp\"" >/dev/null
"$call" "$modules/cab32.dll" Cab "-a -r -mz \"$work/c.cab\" \"$work/in/\" \"@$work/list.rsp\"" >/dev/null
"$call" "$modules/cab32.dll" Cab "-f \"$work/c.cab\" \"$work/\"" >/dev/null
"$call" "$modules/Zip32j.dll" Zip "-r -S -D -6 \"$work/d.zip\" \"$work/in/\" \"@$work/list.rsp\"" >/dev/null
"$call" "$modules/Zip32j.dll" Zip "--sfx \"$work/d.zip\" " >/dev/null
for kind in gza bza; do
  method=-m1
  [ "$kind" = bza ] && method=-m2
  "$call" "$modules/bga32.dll" Bga "a -n- -a -r $method -l6 \"$work/e.$kind\" \"$work/in/\" \"@$work/list.rsp\"" >/dev/null
  mkdir -p "$work/$kind"
  "$call" "$modules/bga32.dll" Bga "s \"$work/e.$kind\" \"$work/$kind/\" " >/dev/null
done

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
seconds() { local start; start=$(date +%s.%N); "$@" >/dev/null || true; echo "$(date +%s.%N) - $start" | bc; }
# wine's start-up: the stub alone, with no archive behind it, ends at once.
startups=()
for _ in $(seq "$runs"); do
  startups+=("$(seconds wine "$modules/zelkobar-sfx.exe" /S "/D=Z:${work//\//\\}\\none")")
done
startup=$(printf '%s\n' "${startups[@]}" | median)
printf 'wine start-up: %.2f s\n' "$startup"
row() {  # name, native command..., --, exe
  local name=$1; shift
  local native=()
  while [ "$1" != "--" ]; do native+=("$1"); shift; done
  local exe=$2
  rm -rf "$work/n" "$work/w"; mkdir -p "$work/n"
  "${native[@]//@OUT@/$work/n}" >/dev/null
  wine "$exe" /S "/D=Z:${work//\//\\}\\w"
  diff -r "$work/n" "$work/w" >/dev/null || { echo "$name: the stub and the module extract different files" >&2; exit 1; }
  local ours=() theirs=()
  for _ in $(seq "$runs"); do
    rm -rf "$work/n" "$work/w"; mkdir -p "$work/n"
    theirs+=("$(seconds "${native[@]//@OUT@/$work/n}")")
    ours+=("$(seconds wine "$exe" /S "/D=Z:${work//\//\\}\\w")")
  done
  local o t
  o=$(printf '%s\n' "${ours[@]}" | median)
  t=$(printf '%s\n' "${theirs[@]}" | median)
  printf '%s: stub under wine %.2f s, module natively %.2f s, ratio %s; without wine start-up %s (goal 2)\n' \
    "$name" "$o" "$t" "$(echo "scale=2; $o / $t" | bc)" "$(echo "scale=2; ($o - $startup) / $t" | bc)"
}
row LZH "$call" "$modules/unlha32.dll" Unlha "x -a1 -jf0 \"$work/a.lzh\" \"@OUT@/\"" -- "$work/a.exe"
row 7Z "$call" "$modules/7-zip32.dll" SevenZip "x -aos \"$work/b.7z\" \"@OUT@/\"" -- "$work/b.exe"
row CAB "$call" "$modules/cab32.dll" Cab "-x \"$work/c.cab\" \"@OUT@/\"" -- "$work/c.exe"
row ZIP "$call" "$modules/unzip32.dll" UnZip "-x -a \"$work/d.zip\" \"@OUT@/\"" -- "$work/d.exe"
row GZA "$call" "$modules/bga32.dll" Bga "x -a \"$work/e.gza\" \"@OUT@/\"" -- "$work/gza/e.exe"
row BZA "$call" "$modules/bga32.dll" Bga "x -a \"$work/e.bza\" \"@OUT@/\"" -- "$work/bza/e.exe"
