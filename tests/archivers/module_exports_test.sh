#!/usr/bin/env bash
# Every module (and engine) beside the program exports the functions of its
# prefix and nothing else: no C++ symbol of ours or of the standard library
# that another module loaded into the same program could bind to.
#
#   module_exports_test.sh <module folder>
set -euo pipefail
folder=$1
count=0
for module in "$folder"/*.dll; do
  extra=$(nm -D --defined-only "$module" | awk '{print $NF}' |
    grep -v -E '^(Unlha|UnZip|Zip|Cab|Tar|Bga|Unrar|Yz1|SevenZip)' || true)
  if [ -n "$extra" ]; then
    echo "FAIL: $(basename "$module") exports $(echo "$extra" | wc -l) other symbols, such as:" >&2
    echo "$extra" | head -3 >&2
    exit 1
  fi
  count=$((count + 1))
done
[ "$count" -ge 10 ] || { echo "FAIL: only $count modules in $folder" >&2; exit 1; }
echo "$count modules export their prefixes' functions alone"
