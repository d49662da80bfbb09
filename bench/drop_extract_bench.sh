#!/usr/bin/env bash
# A drop of 20 archives of about 10 MB each (ZIP, 7Z, TGZ, TBZ, CAB, LZH)
# extracted by the program, as `zelkobar a1.zip a2.7z ...` does it, against a
# shell loop that extracts the same archives with the reference tools (unzip,
# 7zz, tar, cabextract, lhasa). Both write one folder per archive; the two
# outputs are compared once with diff -r before any timing. Prints one row:
# the median time of each side, their ratio and the peak memory of ours.
#
#   bench/drop_extract_bench.sh [BUILD]     (default: build/ beside bench/)
#
# Builds nothing: BUILD/bin must hold zelkobar and its modules. ZB_BENCH_RUNS
# sets the number of timed runs (5). hyperfine times the runs when it is
# installed; otherwise a loop does, taking the median.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
build=$(cd "$build" && pwd)
program=$build/bin/zelkobar
runs=${ZB_BENCH_RUNS:-5}

if [ ! -x "$program" ]; then
  echo "no program at $program: build it first" >&2
  exit 1
fi
for tool in zip unzip 7zz tar bzip2 gcab cabextract jlha lhasa python3; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "$tool is needed (scripts/setup.sh installs the reference tools)" >&2
    exit 1
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/zb-drop-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tree" "$work/archives" "$work/home/Desktop" "$work/config" "$work/data" \
  "$work/runtime" "$work/ref"
chmod 700 "$work/runtime"
desktop=$work/home/Desktop
# Where the desktop is, as the desktop's own settings say it.
printf 'XDG_DESKTOP_DIR="%s"\n' "$desktop" >"$work/config/user-dirs.dirs"

# The tree every archive is made of: text that compresses about four to one
# and random bytes that do not compress, in nested folders, about 17 MB.
python3 - "$work/tree" <<'EOF'
import os, random, sys
root = sys.argv[1]
rng = random.Random(20)
words = ["".join(rng.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 10)))
         for _ in range(4000)]
def text(size):
    out, n = [], 0
    while n < size:
        line = " ".join(rng.choices(words, k=rng.randint(4, 14))) + "\n"
        out.append(line)
        n += len(line)
    return "".join(out).encode()
def put(relative, data):
    path = os.path.join(root, relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
for i in range(12):
    put(f"docs/chapter{i:02}.txt", text(rng.randint(200_000, 900_000)))
for i in range(10):
    put(f"data/blob{i:02}.bin", rng.randbytes(rng.randint(400_000, 1_100_000)))
for i in range(240):
    put(f"src/module{i // 40}/part{i % 40:02}/file{i:03}.c", text(rng.randint(1_000, 8_000)))
put("日本語 フォルダ/表.txt", "第一行\n".encode() * 3000)
put("readme.txt", b"a tree for the drop benchmark\r\n")
EOF
entries=(docs data src "日本語 フォルダ" readme.txt id.txt)

# The archives, each with its own id.txt, and the command that extracts each
# with its reference tool into ref/<name>/.
formats=(zip 7z tgz tbz cab lzh zip 7z tgz tbz cab lzh zip 7z tgz tbz cab lzh zip lzh)
drop=()
: >"$work/reference.sh"
for i in "${!formats[@]}"; do
  format=${formats[$i]}
  name=$(printf 'a%02d' "$((i + 1))")
  archive=$work/archives/$name.$format
  echo "archive $name" >"$work/tree/id.txt"
  case $format in
    zip) (cd "$work/tree" && zip -qr "$archive" "${entries[@]}") ;;
    7z) (cd "$work/tree" && 7zz a -bd "$archive" "${entries[@]}" >/dev/null) ;;
    tgz) tar -C "$work/tree" -czf "$archive" "${entries[@]}" ;;
    tbz) tar -C "$work/tree" -cjf "$archive" "${entries[@]}" ;;
    cab)
      (cd "$work/tree" && find "${entries[@]}" -type f -print0 | sort -z |
        xargs -0 gcab -c -z "$archive")
      ;;
    lzh) (cd "$work/tree" && jlha aq "$archive" "${entries[@]}" >/dev/null) ;;
  esac
  drop+=("$archive")
  out=$work/ref/$name
  case $format in
    zip) echo "unzip -q '$archive' -d '$out'" ;;
    7z) echo "7zz x -y -bd '-o$out' '$archive' >/dev/null" ;;
    tgz | tbz) echo "mkdir '$out' && tar xf '$archive' -C '$out'" ;;
    cab) echo "cabextract -q -d '$out' '$archive'" ;;
    lzh) echo "mkdir '$out' && (cd '$out' && lhasa xq '$archive')" ;;
  esac >>"$work/reference.sh"
done
rm "$work/tree/id.txt"

# Our side: the program run as from a file manager's drop, with no display
# and a fresh settings store.
{
  echo "cd '$work/archives'"
  echo "exec env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \\"
  echo "  HOME='$work/home' XDG_CONFIG_HOME='$work/config' XDG_DATA_HOME='$work/data' \\"
  echo "  XDG_RUNTIME_DIR='$work/runtime' XDG_DESKTOP_DIR='$desktop' \\"
  printf "  '%s'" "$program"
  printf " '%s'" "${drop[@]}"
  echo
} >"$work/ours.sh"
printf 'rm -rf "%s"/* "%s"/*\n' "$desktop" "$work/ref" >"$work/clean.sh"

total=$(du -cb "${drop[@]}" | tail -1 | cut -f1)
echo "drop: ${#drop[@]} archives, $((total / 1000000)) MB (${formats[*]})"

# Once, before timing: ours must write exactly what the reference tools write,
# and say nothing.
bash "$work/clean.sh"
if ! bash "$work/ours.sh" 2>"$work/ours.err"; then
  echo "the program failed:" >&2
  cat "$work/ours.err" >&2
  exit 1
fi
if [ -s "$work/ours.err" ]; then
  echo "the program printed a message:" >&2
  cat "$work/ours.err" >&2
  exit 1
fi
bash "$work/reference.sh"
if ! diff -r "$desktop" "$work/ref" >"$work/diff.txt"; then
  echo "our extraction differs from the reference tools':" >&2
  head -20 "$work/diff.txt" >&2
  exit 1
fi
echo "checked: every archive extracts as its reference tool extracts it"

# Median times, and the peak resident memory of the program (the largest of
# the processes that one run of ours.sh starts).
python3 - "$work" "$runs" <<'EOF'
import json, os, resource, shutil, statistics, subprocess, sys, time
work, runs = sys.argv[1], int(sys.argv[2])
ours, ref, clean = (os.path.join(work, n) for n in ("ours.sh", "reference.sh", "clean.sh"))

def loop(script):
    times = []
    for _ in range(runs):
        subprocess.run(["bash", clean], check=True)
        start = time.perf_counter()
        subprocess.run(["bash", script], check=True, stderr=subprocess.DEVNULL)
        times.append(time.perf_counter() - start)
    return statistics.median(times)

def peak_of_ours():
    # Measured in a child of its own, so that no other process counts.
    code = ("import resource, subprocess, sys\n"
            "subprocess.run(['bash', sys.argv[1]], check=True)\n"
            "subprocess.run(['bash', sys.argv[2]], check=True, stderr=subprocess.DEVNULL)\n"
            "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)\n")
    out = subprocess.run([sys.executable, "-c", code, clean, ours], check=True,
                         capture_output=True, text=True).stdout
    return int(out.strip()) / 1024

if shutil.which("hyperfine"):
    result = os.path.join(work, "hyperfine.json")
    subprocess.run(["hyperfine", "--style", "none", "--runs", str(runs),
                    "--prepare", f"bash '{clean}'", "--export-json", result,
                    f"bash '{ours}'", f"bash '{ref}'"], check=True, stdout=subprocess.DEVNULL)
    with open(result) as f:
        ours_time, ref_time = (r["median"] for r in json.load(f)["results"])
    timer = "hyperfine"
else:
    ours_time, ref_time = loop(ours), loop(ref)
    timer = "loop"
peak = peak_of_ours()
subprocess.run(["bash", clean], check=True)
print(f"{'drop of 20':<12} {'ours (s)':>9} {'reference (s)':>14} {'ratio':>6} {'peak RSS ours (MiB)':>20}")
print(f"{'median of ' + str(runs):<12} {ours_time:>9.3f} {ref_time:>14.3f} {ours_time / ref_time:>6.2f} {peak:>20.1f}"
      f"   (goal: ratio <= 1.10; timed by {timer})")
EOF
