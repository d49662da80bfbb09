#!/usr/bin/env bash
# A lone folder of about 200 MB (many small text files, some mid-size text
# files, some random files that do not compress, nested folders, Japanese
# names) dropped on the program, as `zelkobar <folder>` does it: the archive
# <folder>.zip or <folder>.tgz is made on the desktop from the folder's
# contents. Timed against the reference tools making the same archive from
# inside the folder (zip -6, tar with gzip). Each archive is extracted and
# compared with the folder once, before any timing. Prints one row per
# format: the median time of each side, their ratio, the size of our archive
# against theirs and the peak memory of ours.
#
#   bench/drop_compress_bench.sh [BUILD]     (default: build/ beside bench/)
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
for tool in zip unzip tar gzip python3; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "$tool is needed (scripts/setup.sh installs the reference tools)" >&2
    exit 1
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/zb-compress-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/drop/tree" "$work/home/Desktop" "$work/config/Orva Software" "$work/data" \
  "$work/runtime" "$work/ref" "$work/check"
chmod 700 "$work/runtime"
tree=$work/drop/tree
desktop=$work/home/Desktop
settings="$work/config/Orva Software/Zelkobar.ini"
# Where the desktop is, as the desktop's own settings say it.
printf 'XDG_DESKTOP_DIR="%s"\n' "$desktop" >"$work/config/user-dirs.dirs"

# The tree: about 6,000 small text files in nested folders, 40 mid-size text
# files (text that deflate shrinks about two to one), 12 random files that do
# not compress and a few Japanese names, about 200 MB in all.
python3 - "$tree" <<'EOF'
import os, random, sys
root = sys.argv[1]
rng = random.Random(200)
words = ["".join(rng.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 10)))
         for _ in range(4000)]
lines = [" ".join(rng.choices(words, k=rng.randint(4, 14))) + "\n" for _ in range(60_000)]
def text(size):
    out, n = [], 0
    while n < size:
        chunk = rng.choices(lines, k=64)
        out.extend(chunk)
        n += sum(map(len, chunk))
    return "".join(out).encode()[:size]
def put(relative, data):
    path = os.path.join(root, relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
for i in range(6000):
    put(f"src/module{i // 600}/part{i // 50 % 12:02}/file{i:04}.c", text(rng.randint(1_000, 16_000)))
for i in range(40):
    put(f"docs/chapter{i:02}.txt", text(rng.randint(1_000_000, 3_000_000)))
for i in range(12):
    put(f"data/blob{i:02}.bin", rng.randbytes(rng.randint(3_500_000, 7_500_000)))
for i in range(30):
    put(f"資料/第{i + 1}章 メモ.txt", text(rng.randint(5_000, 60_000)))
put("日本語 フォルダ/表.txt", "第一行\n".encode() * 30000)
put("readme.txt", b"a tree for the drop benchmark\r\n")
EOF

files=$(find "$tree" -type f | wc -l)
total=$(du -sb "$tree" | cut -f1)
echo "drop: one folder, $files files, $((total / 1000000)) MB"

# One row per format: the settings that choose it, the program's archive, and
# the reference command that makes the same entries (the folder's contents,
# relative to the folder: zip without folder entries, tar without "./").
rows=(zip tgz)
for format in "${rows[@]}"; do
  ours_archive=$desktop/tree.$format
  ref_archive=$work/ref/tree.$format
  case $format in
    zip)
      arc_type=1
      reference="cd '$tree' && exec zip -q -r -6 -D '$ref_archive' ."
      ;;
    tgz)
      arc_type=4
      reference="cd '$tree' && shopt -s dotglob && exec tar czf '$ref_archive' --sort=name --owner=0 --group=0 --numeric-owner -- *"
      ;;
  esac
  {
    echo "cd '$work/drop'"
    echo "exec env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \\"
    echo "  HOME='$work/home' XDG_CONFIG_HOME='$work/config' XDG_DATA_HOME='$work/data' \\"
    echo "  XDG_RUNTIME_DIR='$work/runtime' \\"
    printf "  '%s' '%s'\n" "$program" "$tree"
  } >"$work/ours-$format.sh"
  echo "$reference" >"$work/reference-$format.sh"
  # Before every run: no archive on either side, and this row's settings.
  {
    printf 'rm -f "%s" "%s"\n' "$ours_archive" "$ref_archive"
    printf "printf '[Zelkobar]\\\\nArcType=%s\\\\n' >\"%s\"\n" "$arc_type" "$settings"
  } >"$work/clean-$format.sh"
done

list_of() {
  case $1 in
    *.zip) unzip -Z1 "$1" ;;
    *.tgz) tar tzf "$1" ;;
  esac | sort
}

# Once, before timing: our archive must hold exactly the tree, name for name
# what the reference archive holds, and the program must say nothing.
for format in "${rows[@]}"; do
  ours_archive=$desktop/tree.$format
  ref_archive=$work/ref/tree.$format
  bash "$work/clean-$format.sh"
  if ! bash "$work/ours-$format.sh" 2>"$work/ours.err"; then
    echo "the program failed ($format):" >&2
    cat "$work/ours.err" >&2
    exit 1
  fi
  if [ -s "$work/ours.err" ]; then
    echo "the program printed a message ($format):" >&2
    cat "$work/ours.err" >&2
    exit 1
  fi
  if [ ! -f "$ours_archive" ]; then
    echo "the program made no $ours_archive:" >&2
    ls -la "$desktop" >&2
    exit 1
  fi
  rm -rf "$work/check"/*
  case $format in
    zip) unzip -q "$ours_archive" -d "$work/check" ;;
    tgz) tar xzf "$ours_archive" -C "$work/check" ;;
  esac
  if ! diff -r "$tree" "$work/check" >"$work/diff.txt"; then
    echo "our $format archive does not hold the tree:" >&2
    head -20 "$work/diff.txt" >&2
    exit 1
  fi
  rm -rf "$work/check"/*
  bash "$work/reference-$format.sh"
  if ! diff <(list_of "$ours_archive") <(list_of "$ref_archive") >"$work/diff.txt"; then
    echo "our $format archive and the reference one list different entries:" >&2
    head -20 "$work/diff.txt" >&2
    exit 1
  fi
  ours_size=$(stat -c %s "$ours_archive")
  ref_size=$(stat -c %s "$ref_archive")
  echo "checked $format: ours holds the tree; ours $ours_size bytes, reference $ref_size bytes"
  echo "$ours_size $ref_size" >"$work/sizes-$format"
  bash "$work/clean-$format.sh"
done

# Median times, and the peak resident memory of the program (the largest of
# the processes that one run of ours-<format>.sh starts).
python3 - "$work" "$runs" "${rows[@]}" <<'EOF'
import json, os, shutil, statistics, subprocess, sys, time
work, runs, rows = sys.argv[1], int(sys.argv[2]), sys.argv[3:]

def loop(clean, script):
    times = []
    for _ in range(runs):
        subprocess.run(["bash", clean], check=True)
        start = time.perf_counter()
        subprocess.run(["bash", script], check=True, stderr=subprocess.DEVNULL)
        times.append(time.perf_counter() - start)
    return statistics.median(times)

def peak_of(clean, script):
    # Measured in a child of its own, so that no other process counts.
    code = ("import resource, subprocess, sys\n"
            "subprocess.run(['bash', sys.argv[1]], check=True)\n"
            "subprocess.run(['bash', sys.argv[2]], check=True, stderr=subprocess.DEVNULL)\n"
            "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)\n")
    out = subprocess.run([sys.executable, "-c", code, clean, script], check=True,
                         capture_output=True, text=True).stdout
    return int(out.strip()) / 1024

hyperfine = shutil.which("hyperfine")
timer = "hyperfine" if hyperfine else "loop"
table = []
for row in rows:
    ours, ref, clean = (os.path.join(work, f"{n}-{row}.sh") for n in ("ours", "reference", "clean"))
    if hyperfine:
        result = os.path.join(work, "hyperfine.json")
        subprocess.run([hyperfine, "--style", "none", "--runs", str(runs),
                        "--prepare", f"bash '{clean}'", "--export-json", result,
                        f"bash '{ours}'", f"bash '{ref}'"], check=True, stdout=subprocess.DEVNULL)
        with open(result) as f:
            ours_time, ref_time = (r["median"] for r in json.load(f)["results"])
    else:
        ours_time, ref_time = loop(clean, ours), loop(clean, ref)
    peak = peak_of(clean, ours)
    subprocess.run(["bash", clean], check=True)
    with open(os.path.join(work, f"sizes-{row}")) as f:
        ours_size, ref_size = map(int, f.read().split())
    table.append((row.upper(), ours_time, ref_time, peak, 100 * ours_size / ref_size))

print(f"{'median of ' + str(runs):<12} {'ours (s)':>9} {'reference (s)':>14} {'ratio':>6}"
      f" {'size vs theirs':>15} {'peak RSS ours (MiB)':>20}")
for name, ours_time, ref_time, peak, size in table:
    print(f"{name:<12} {ours_time:>9.3f} {ref_time:>14.3f} {ours_time / ref_time:>6.2f}"
          f" {size:>14.1f}% {peak:>20.1f}")
print(f"goal: ratio <= 1.10; timed by {timer}")
EOF
