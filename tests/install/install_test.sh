#!/usr/bin/env bash
# Installs a build into a fresh prefix and checks what a user gets there:
#   - the program, and every archiver module in <prefix>/<libdir>/zelkobar;
#   - the program built for the configured prefix looks for its modules in
#     exactly that folder;
#   - no installed file carries a run path into the build or source tree;
#   - every installed module loads and is what its name says, and the
#     modules with an engine (Zip32j, Unrar32) find it beside themselves;
#   - the desktop entry validates, the MIME package is read by
#     update-mime-database (run by the install step itself), files of our
#     archive types are recognised through the prefix's database, and the
#     desktop offers Zelkobar for every archive type it handles;
#   - installing into DESTDIR leaves the databases alone.
#
# Usage: install_test.sh <build folder>
set -euo pipefail

build=$(cd "${1:?usage: install_test.sh <build folder>}" && pwd)
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
need() {
  command -v "$1" >/dev/null 2>&1 || { echo "FAIL: $1 is missing (scripts/setup.sh installs it)" >&2; exit 1; }
}
for tool in cmake python3 readelf desktop-file-validate update-mime-database update-desktop-database xmllint gio; do
  need "$tool"
done

cache_value() {
  sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"
}
configured_prefix=$(cache_value CMAKE_INSTALL_PREFIX)
libdir=$(cache_value CMAKE_INSTALL_LIBDIR)
bindir=$(cache_value CMAKE_INSTALL_BINDIR)
datadir=$(cache_value CMAKE_INSTALL_DATADIR)
[ -n "$datadir" ] || datadir=$(cache_value CMAKE_INSTALL_DATAROOTDIR)  # GNUInstallDirs: empty means DATAROOTDIR
for d in "$libdir" "$bindir" "$datadir"; do
  case "$d" in
    /*) echo "install folders configured as absolute paths ($d) cannot be installed into a test prefix: skipped"
        exit 77 ;;
  esac
done

work=$(mktemp -d "${TMPDIR:-/tmp}/zelkobar-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

# A desktop of our own: nothing from the user's data or settings.
export XDG_DATA_HOME=$work/home/data XDG_CONFIG_HOME=$work/home/config XDG_CACHE_HOME=$work/home/cache
export XDG_DATA_DIRS=$prefix/share:/usr/share
export GIO_USE_VFS=local QT_QPA_PLATFORM=offscreen
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"

if ! cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
  cat "$work/install.log" >&2
  echo "FAIL: cmake --install" >&2
  exit 1
fi

# --- the program and the modules ------------------------------------------------

modules=(unlha32.dll unzip32.dll Zip32j.dll Zip32.dll cab32.dll tar32.dll bga32.dll unrar32.dll unrar.dll 7-zip32.dll)
# Beside them, the extractor stub that self-extracting archives begin with.
module_files=("${modules[@]}" zelkobar-sfx.exe Sfx32gui.dat 7zC.sfx 7z.sfx)
module_dir=$prefix/$libdir/zelkobar
program=$prefix/$bindir/zelkobar

[ -x "$program" ] || fail "no program at $program"
installed_bin=$(cd "$prefix/$bindir" 2>/dev/null && ls -A | tr '\n' ' ')
[ "$installed_bin" = "zelkobar " ] || fail "$prefix/$bindir holds '$installed_bin', not the program alone"
expected_modules=$(printf '%s\n' "${module_files[@]}" | LC_ALL=C sort | tr '\n' ' ')
installed_modules=$( (cd "$module_dir" 2>/dev/null && ls -A) | LC_ALL=C sort | tr '\n' ' ')
[ "$installed_modules" = "$expected_modules" ] ||
  fail "$module_dir holds '$installed_modules', expected '$expected_modules'"

# The program compiled for the configured prefix looks in <prefix>/<libdir>/zelkobar,
# where the same install step puts the modules.
python3 - "$program" "$configured_prefix/$libdir/zelkobar" <<'EOF' || fail "the program does not look for its modules in $configured_prefix/$libdir/zelkobar"
import sys
data = open(sys.argv[1], "rb").read()
folder = sys.argv[2]
sys.exit(0 if (folder + "\0").encode("utf-8") in data or (folder + "\0").encode("utf-16-le") in data else 1)
EOF

"$program" --help >"$work/help.txt" 2>&1 || fail "zelkobar --help failed: $(cat "$work/help.txt")"
grep -q '^Usage: zelkobar' "$work/help.txt" || fail "zelkobar --help printed no usage"

for f in "$program" "${modules[@]/#/$module_dir/}"; do
  [ -f "$f" ] || continue
  if paths=$(readelf -d "$f" | grep -E '\((RPATH|RUNPATH)\)'); then
    case "$paths" in
      *"$build"* | *"$source_dir"*) fail "$(basename "$f") has a run path into the build: $paths" ;;
    esac
  fi
  ldd "$f" >"$work/ldd.txt" 2>&1 || fail "ldd $(basename "$f"): $(cat "$work/ldd.txt")"
  if grep -q 'not found' "$work/ldd.txt"; then
    fail "$(basename "$f") misses libraries: $(grep 'not found' "$work/ldd.txt" | tr -s ' \t\n' ' ')"
  fi
done

# Every module loads and exports its prefix (engines: their interface), and
# the two that need an engine find it in their own folder, not elsewhere:
# copied alone into another folder they report it missing.
mkdir -p "$work/alone" "$work/files" "$work/types"
echo "installed" >"$work/files/hello.txt"
cp "$module_dir/Zip32j.dll" "$module_dir/unrar32.dll" "$work/alone/" 2>/dev/null || true
python3 - "$module_dir" "$work" "$source_dir/tests/fixtures/corpus/libarchive/test_read_format_rar.rar" <<'EOF' || fail "installed modules (see above)"
import ctypes, sys, zipfile

module_dir, work, rar = sys.argv[1:4]
prefixes = {"unlha32.dll": "Unlha", "unzip32.dll": "UnZip", "Zip32j.dll": "Zip", "cab32.dll": "Cab",
            "tar32.dll": "Tar", "bga32.dll": "Bga", "unrar32.dll": "Unrar", "7-zip32.dll": "SevenZip"}
engines = {"Zip32.dll": "Zip32EngineInterface", "unrar.dll": "UnrarEngineInterface"}
bad = []

def load(path):
    try:
        return ctypes.CDLL(path)
    except OSError as e:
        bad.append(f"{path} does not load: {e}")
        return None

for name, prefix in prefixes.items():
    lib = load(f"{module_dir}/{name}")
    if lib is None:
        continue
    try:
        version = getattr(lib, prefix + "GetVersion")
    except AttributeError:
        bad.append(f"{name} exports no {prefix}GetVersion")
        continue
    version.restype = ctypes.c_uint16
    if version() == 0:
        bad.append(f"{name}: {prefix}GetVersion() is 0")
for name, symbol in engines.items():
    lib = load(f"{module_dir}/{name}")
    if lib is not None and not hasattr(lib, symbol):
        bad.append(f"{name} exports no {symbol}")

def run_zip(folder, archive):
    lib = load(f"{folder}/Zip32j.dll")
    if lib is None:
        return None, ""
    lib.Zip.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_uint32]
    lib.Zip.restype = ctypes.c_int32
    out = ctypes.create_string_buffer(4096)
    line = f'-r -D -6 "{archive}" "{work}/files/" "hello.txt"'
    return lib.Zip(None, line.encode(), out, len(out)), out.value.decode("utf-8", "replace")

def check_rar(folder):
    lib = load(f"{folder}/unrar32.dll")
    if lib is None:
        return None
    lib.UnrarCheckArchive.argtypes = [ctypes.c_char_p, ctypes.c_int32]
    lib.UnrarCheckArchive.restype = ctypes.c_int32
    return lib.UnrarCheckArchive(rar.encode(), 0)

archive = f"{work}/made.zip"
result, said = run_zip(module_dir, archive)
if result != 0:
    bad.append(f"installed Zip32j.dll could not make a ZIP: {result} {said}")
else:
    with zipfile.ZipFile(archive) as z:
        if z.read("hello.txt") != b"installed\n":
            bad.append("the ZIP the installed Zip32j.dll made does not hold hello.txt")
result, said = run_zip(f"{work}/alone", f"{work}/alone.zip")
if result == 0 or f"{work}/alone/Zip32.dll" not in said:
    bad.append(f"Zip32j.dll away from Zip32.dll did not look for it beside itself: {result} {said}")

if check_rar(module_dir) != 1:
    bad.append("installed unrar32.dll does not recognise a RAR archive (unrar.dll not found beside it?)")
if check_rar(f"{work}/alone") != 0:
    bad.append("unrar32.dll away from unrar.dll still recognised a RAR archive")

for b in bad:
    print("FAIL: " + b, file=sys.stderr)
sys.exit(1 if bad else 0)
EOF

# --- desktop entry and MIME types -------------------------------------------------

desktop=$prefix/$datadir/applications/zelkobar.desktop
mime_package=$prefix/$datadir/mime/packages/zelkobar.xml
if [ -f "$desktop" ]; then
  desktop-file-validate "$desktop" >"$work/validate.txt" 2>&1 || true
  [ ! -s "$work/validate.txt" ] || fail "desktop-file-validate: $(cat "$work/validate.txt")"
  grep -qx 'Exec=zelkobar %F' "$desktop" || fail "the desktop entry does not start zelkobar with the files"
else
  fail "no desktop entry at $desktop"
fi
if [ -f "$mime_package" ]; then
  xmllint --noout "$mime_package" 2>"$work/xmllint.txt" || fail "xmllint: $(cat "$work/xmllint.txt")"
  # The install step built the prefix's database from it.
  for t in x-gza x-bza x-yz1; do
    [ -f "$prefix/$datadir/mime/application/$t.xml" ] || fail "the install step did not build the MIME database (application/$t)"
  done
  # Read again here: any complaint about the package fails.
  update-mime-database "$prefix/$datadir/mime" >"$work/mime.txt" 2>&1 || fail "update-mime-database failed"
  [ ! -s "$work/mime.txt" ] || fail "update-mime-database: $(cat "$work/mime.txt")"
else
  fail "no MIME package at $mime_package"
fi
grep -q 'zelkobar.desktop' "$prefix/$datadir/applications/mimeinfo.cache" 2>/dev/null ||
  fail "the install step did not build the desktop-entry cache"

# Real GZA and BZA archives, made by the installed Bga32, and a YZ1 head:
# recognised by name, and by content without a name to go by.
python3 - "$module_dir/bga32.dll" "$work" <<'EOF' || fail "the installed bga32.dll could not make archives"
import ctypes, sys
lib = ctypes.CDLL(sys.argv[1])
work = sys.argv[2]
lib.Bga.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_uint32]
lib.Bga.restype = ctypes.c_int32
out = ctypes.create_string_buffer(4096)
for method, ext in (("-m1", "gza"), ("-m2", "bza")):
    line = f'a -n- -a -r {method} -l6 "{work}/types/made.{ext}" "{work}/files/" "hello.txt"'
    if lib.Bga(None, line.encode(), out, len(out)) != 0:
        sys.exit(f"{ext}: {out.value.decode('utf-8', 'replace')}")
EOF
printf 'yz01\0\0\0\0\1\0\0\0\0\0\0\0' >"$work/types/made.yz1"
for ext in gza bza yz1; do
  [ -f "$work/types/made.$ext" ] && cp "$work/types/made.$ext" "$work/types/unnamed-$ext"
done

content_type() {
  gio info -a standard::content-type "$1" 2>/dev/null | sed -n 's/^ *standard::content-type: //p'
}
for ext in gza bza yz1; do
  for f in "$work/types/made.$ext" "$work/types/unnamed-$ext"; do
    got=$(content_type "$f")
    [ "$got" = "application/x-$ext" ] || fail "$(basename "$f") is '$got', not application/x-$ext"
  done
done

# "Open with": every archive type the program handles offers it, whatever
# type the shared database gives the file (LZH files are application/x-lha,
# which the entry names by its alias application/x-lzh-compressed).
export PATH=$prefix/$bindir:$PATH
for name in a.lzh a.zip a.cab a.tar a.tgz a.tar.gz a.tbz a.tar.bz2 a.taz a.gz a.bz2 a.Z a.rar a.7z a.gza a.bza a.yz1; do
  printf '\1\2\3\4\5\6\7' >"$work/types/$name"
  type=$(content_type "$work/types/$name")
  case "$type" in
    "" | application/octet-stream | text/plain) fail "$name has no archive type ('$type')"; continue ;;
  esac
  gio mime "$type" >"$work/apps.txt" 2>&1 || true
  grep -q 'zelkobar\.desktop' "$work/apps.txt" || fail "$name ($type) is not offered to Zelkobar"
done

# --- DESTDIR: a staging tree for a package --------------------------------------

stage=$work/stage
if DESTDIR=$stage cmake --install "$build" >"$work/stage.log" 2>&1; then
  staged_share=$stage$configured_prefix/$datadir
  [ -f "$staged_share/mime/packages/zelkobar.xml" ] || fail "DESTDIR install did not stage the MIME package"
  [ ! -e "$staged_share/mime/mime.cache" ] || fail "DESTDIR install built a MIME database in the staging tree"
  [ ! -e "$staged_share/applications/mimeinfo.cache" ] || fail "DESTDIR install built a desktop-entry cache in the staging tree"
  grep -q 'DESTDIR is set' "$work/stage.log" || fail "DESTDIR install did not say it left the databases alone"
else
  cat "$work/stage.log" >&2
  fail "DESTDIR=... cmake --install"
fi

if [ "$failures" -ne 0 ]; then
  echo "install_test: $failures failure(s)" >&2
  exit 1
fi
echo "install_test: installed tree in order"
