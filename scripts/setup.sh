#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Zelkobar need.
# Idempotent: packages already present are not touched, and the package index is
# refreshed at most once per call, only when something is missing.
set -euo pipefail

packages=(
  # build
  cmake ninja-build pkg-config g++ make
  qt6-base-dev libgl-dev
  libarchive-dev libzip-dev libmspack-dev zlib1g-dev libbz2-dev
  libgtest-dev libgmock-dev
  # running the window
  fonts-noto-cjk adwaita-icon-theme qt6-translations-l10n
  # reference tools the interop tests and benchmarks compare against
  libarchive-tools lhasa jlha-utils 7zip gcab cabextract zip unzip bzip2 gzip python3
  # installing, and the test that checks an installed tree
  shared-mime-info desktop-file-utils libglib2.0-bin libxml2-utils binutils
  # the desktop tools that check the file associations
  xdg-utils
  # the self-extractor stub: built for Windows, tried under wine
  g++-mingw-w64-x86-64 libz-mingw-w64-dev wine wine64
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then
    as_root=(sudo)
  else
    echo "setup: these packages are missing and installing them needs root: ${missing[*]}" >&2
    exit 1
  fi
fi

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
