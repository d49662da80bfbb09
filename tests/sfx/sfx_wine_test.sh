#!/usr/bin/env bash
# Self-extracting LZH, 7Z, CAB, ZIP, GZA and BZA archives made by our modules, run as a user on Windows
# would run them (under wine, quietly: x.exe /S /D=<folder>): every member
# comes out byte for byte, Japanese names and a subfolder included; a
# damaged archive reports the CRC error through its exit code and leaves no
# file with wrong content; a password ZIP needs its password.
#
#   sfx_wine_test.sh <module folder> <zb_module_call>
set -euo pipefail
modules=$1
call=$2
for tool in wine python3 cmp unzip; do
  command -v "$tool" >/dev/null 2>&1 || { echo "FAIL: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done
[ -f "$modules/zelkobar-sfx.exe" ] || { echo "FAIL: no stub at $modules/zelkobar-sfx.exe" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/zb-sfx-wine-XXXXXX")
trap 'wineserver -k >/dev/null 2>&1 || true; [ -n "${ZB_KEEP:-}" ] || rm -rf "$work"' EXIT
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

mkdir -p "$work/in/日本語 フォルダ"
python3 - "$work/in" <<'PY'
import os, random, sys
root = sys.argv[1]
rng = random.Random(14)
open(os.path.join(root, "readme.txt"), "wb").write(b"hello\r\n")
open(os.path.join(root, "日本語 フォルダ", "表.txt"), "wb").write("第一行\n".encode() * 3000)
# 20 MB: text that compresses and random data that does not.
with open(os.path.join(root, "大きい.bin"), "wb") as f:
    for _ in range(10):
        f.write(rng.randbytes(1 << 20))
        f.write(b"".join(rng.choice([b"abc ", b"def ", b"ghi\n"]) for _ in range(1 << 18)))
PY
printf '"*"\r\n' >"$work/list.rsp"
"$call" "$modules/unlha32.dll" Unlha "a -jm2 -x1 -jsz1 -jss1 -z0 -a1 -r2 \"$work/書庫.lzh\" \"$work/in/\" \"@$work/list.rsp\""
"$call" "$modules/unlha32.dll" Unlha "s -x1 -a1 -jsz1 -gw4 \"$work/書庫.lzh\" \"$work/\""
exe=$work/書庫.exe
[ "$(head -c 2 "$exe")" = "MZ" ] || { echo "FAIL: the self-extracting archive does not start with MZ" >&2; exit 1; }
# Our module still reads it as an archive: it converts back to the same LZH members.
"$call" "$modules/unlha32.dll" Unlha "j \"$work/back.lzh\" \"$exe\""
cmp "$work/書庫.lzh" "$work/back.lzh" || { echo "FAIL: the archive inside is not the one made" >&2; exit 1; }

status=0
wine "$exe" /S "/D=Z:${work//\//\\}\\out" || status=$?
[ "$status" -eq 0 ] || { echo "FAIL: the extractor ended with $status" >&2; exit 1; }
diff -r "$work/in" "$work/out" || { echo "FAIL: the extracted files differ" >&2; exit 1; }

# The same tree as a self-extracting 7Z, made by 7-zip32.
"$call" "$modules/7-zip32.dll" SevenZip "a -t7z -sfx7zC.sfx -r0 -ms=on -mhc=on -mhcf=on -mx=5 \"$work/七.exe\" \"$work/in/\" \"@$work/list.rsp\""
status=0
wine "$work/七.exe" /S "/D=Z:${work//\//\\}\\out7" || status=$?
[ "$status" -eq 0 ] || { echo "FAIL: the 7Z extractor ended with $status" >&2; exit 1; }
diff -r "$work/in" "$work/out7" || { echo "FAIL: the files extracted from the 7Z differ" >&2; exit 1; }

# And as a self-extracting CAB (MSZIP), made by Cab32: 表 in CP932 ends
# with the byte of "\\", which must not split its name.
"$call" "$modules/cab32.dll" Cab "-a -r -mz \"$work/箱.cab\" \"$work/in/\" \"@$work/list.rsp\""
"$call" "$modules/cab32.dll" Cab "-f \"$work/箱.cab\" \"$work/\""
status=0
wine "$work/箱.exe" /S "/D=Z:${work//\//\\}\\outc" || status=$?
[ "$status" -eq 0 ] || { echo "FAIL: the CAB extractor ended with $status" >&2; exit 1; }
diff -r "$work/in" "$work/outc" || { echo "FAIL: the files extracted from the CAB differ" >&2; exit 1; }

# As a self-extracting ZIP, made by Zip32j: --sfx puts its self-extractor
# module (our stub as Sfx32gui.dat) in front, and unzip reads the result as
# the ZIP it is.
"$call" "$modules/Zip32j.dll" Zip "-r -S -D -6 \"$work/圧縮.zip\" \"$work/in/\" \"@$work/list.rsp\""
"$call" "$modules/Zip32j.dll" Zip "--sfx \"$work/圧縮.zip\" "
[ "$(head -c 2 "$work/圧縮.exe")" = "MZ" ] || { echo "FAIL: the ZIP extractor does not start with MZ" >&2; exit 1; }
unzip -tq "$work/圧縮.exe" >/dev/null || { echo "FAIL: unzip does not read the ZIP extractor" >&2; exit 1; }
status=0
wine "$work/圧縮.exe" /S "/D=Z:${work//\//\\}\\outz" || status=$?
[ "$status" -eq 0 ] || { echo "FAIL: the ZIP extractor ended with $status" >&2; exit 1; }
diff -r "$work/in" "$work/outz" || { echo "FAIL: the files extracted from the ZIP differ" >&2; exit 1; }

# A password ZIP: the right password extracts, a wrong one or none fails
# and leaves no file behind.
ZB_MODULE_PASSWORD='秘密 pass' \
  "$call" "$modules/Zip32j.dll" Zip "-r -S -e -D -6 \"$work/鍵.zip\" \"$work/in/\" \"@$work/list.rsp\""
"$call" "$modules/Zip32j.dll" Zip "--sfx \"$work/鍵.zip\" "
status=0
wine "$work/鍵.exe" /S "/P=秘密 pass" "/D=Z:${work//\//\\}\\outp" || status=$?
[ "$status" -eq 0 ] || { echo "FAIL: the password ZIP extractor ended with $status" >&2; exit 1; }
diff -r "$work/in" "$work/outp" || { echo "FAIL: the files extracted with the password differ" >&2; exit 1; }
for given in "/P=wrong" ""; do
  status=0
  wine "$work/鍵.exe" /S $given "/D=Z:${work//\//\\}\\outw" || status=$?
  [ "$status" -ne 0 ] || { echo "FAIL: the password ZIP extracted with '$given'" >&2; exit 1; }
  if [ -n "$(find "$work/outw" -type f 2>/dev/null)" ]; then
    echo "FAIL: files were left behind with '$given'" >&2
    exit 1
  fi
done

# And as self-extracting GZA (gzip) and BZA (bzip2), made by Bga32 as the
# program asks for them: the archive under a temporary name in the
# destination, then s with that folder. Bga32 still reads the program as
# the archive: j gives it back byte for byte.
for kind in gza bza; do
  method=-m1
  [ "$kind" = bza ] && method=-m2
  "$call" "$modules/bga32.dll" Bga "a -n- -a -r $method -l9 \"$work/束.sfx\$.$kind\" \"$work/in/\" \"@$work/list.rsp\""
  "$call" "$modules/bga32.dll" Bga "s \"$work/束.sfx\$.$kind\" \"$work/\" "
  bexe="$work/束.sfx\$.exe"
  [ "$(head -c 2 "$bexe")" = "MZ" ] || { echo "FAIL: the self-extracting $kind does not start with MZ" >&2; exit 1; }
  mkdir -p "$work/back-$kind"
  "$call" "$modules/bga32.dll" Bga "j \"$bexe\" \"$work/back-$kind/\" "
  cmp "$work/束.sfx\$.$kind" "$work/back-$kind/束.sfx\$.$kind" || { echo "FAIL: the $kind inside is not the one made" >&2; exit 1; }
  status=0
  wine "$bexe" /S "/D=Z:${work//\//\\}\\out-$kind" || status=$?
  [ "$status" -eq 0 ] || { echo "FAIL: the $kind extractor ended with $status" >&2; exit 1; }
  diff -r "$work/in" "$work/out-$kind" || { echo "FAIL: the files extracted from the $kind differ" >&2; exit 1; }
  mv "$bexe" "$work/束-$kind.exe"
done

# Adding to a self-extracting archive keeps it one: LZH, ZIP, GZA and 7Z
# extractors (small ones) get a file added by their module and still
# extract everything.
mkdir -p "$work/small/下" "$work/more"
printf 'base\r\n' >"$work/small/a.txt"
printf 'below\r\n' >"$work/small/下/b.txt"
printf 'added\r\n' >"$work/more/新.txt"
printf '"新.txt"\r\n' >"$work/more.rsp"
"$call" "$modules/unlha32.dll" Unlha "a -jm2 -x1 -jsz1 -jss1 -z0 -a1 -r2 \"$work/sl.lzh\" \"$work/small/\" \"@$work/list.rsp\""
"$call" "$modules/unlha32.dll" Unlha "s -x1 -a1 -jsz1 -gw4 \"$work/sl.lzh\" \"$work/\""
"$call" "$modules/unlha32.dll" Unlha "a -jm2 -x1 -jsz1 -jss1 -z0 -a1 -r2 \"$work/sl.exe\" \"$work/more/\" \"@$work/more.rsp\""
"$call" "$modules/Zip32j.dll" Zip "-r -S -D -6 \"$work/sz.zip\" \"$work/small/\" \"@$work/list.rsp\""
"$call" "$modules/Zip32j.dll" Zip "--sfx \"$work/sz.zip\" "
"$call" "$modules/Zip32j.dll" Zip "-r -S -D -6 \"$work/sz.exe\" \"$work/more/\" \"@$work/more.rsp\""
"$call" "$modules/bga32.dll" Bga "a -n- -a -r -m1 -l6 \"$work/sg.gza\" \"$work/small/\" \"@$work/list.rsp\""
"$call" "$modules/bga32.dll" Bga "s \"$work/sg.gza\" \"$work/\" "
"$call" "$modules/bga32.dll" Bga "a -n- -a -r -m1 -l6 \"$work/sg.exe\" \"$work/more/\" \"@$work/more.rsp\""
"$call" "$modules/7-zip32.dll" SevenZip "a -t7z -sfx7zC.sfx -r0 -ms=on -mhc=on -mx=5 \"$work/s7.exe\" \"$work/small/\" \"@$work/list.rsp\""
"$call" "$modules/7-zip32.dll" SevenZip "a -t7z -r0 -ms=off -mx=5 \"$work/s7.exe\" \"$work/more/\" \"@$work/more.rsp\""
cp -r "$work/small" "$work/grown"
cp "$work/more/新.txt" "$work/grown/"
for kind in sl sz sg s7; do
  status=0
  wine "$work/$kind.exe" /S "/D=Z:${work//\//\\}\\grown-$kind" || status=$?
  [ "$status" -eq 0 ] || { echo "FAIL: $kind.exe ended with $status after an addition" >&2; exit 1; }
  diff -r "$work/grown" "$work/grown-$kind" || { echo "FAIL: $kind.exe extracts other files after an addition" >&2; exit 1; }
done

# One flipped byte in the big member, of the LZH and of the BZA: the
# extractor says so, and the file it could not check is not left behind.
for damaged in "$exe" "$work/束-bza.exe"; do
  python3 - "$damaged" <<'PY'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
data[len(data) - 4_000_000] ^= 0x20
open(sys.argv[1], "wb").write(data)
PY
  rm -rf "$work/damaged"
  status=0
  wine "$damaged" /S "/D=Z:${work//\//\\}\\damaged" || status=$?
  [ "$status" -ne 0 ] || { echo "FAIL: a damaged archive ($damaged) was reported as extracted" >&2; exit 1; }
  if [ -e "$work/damaged/大きい.bin" ]; then
    echo "FAIL: the damaged member of $damaged was left behind" >&2
    exit 1
  fi
  if ls "$work/damaged" 2>/dev/null | grep -q zbsfx-part; then
    echo "FAIL: a partial file was left behind by $damaged" >&2
    exit 1
  fi
done
echo "sfx under wine: extracted byte for byte; the damaged archives failed with $status"
