#!/usr/bin/env bash
# Installs the Debian packages Quillon needs to build and test, only when missing.
set -euo pipefail
packages=(freetds-dev freetds-bin qt6-base-dev qt6-charts-dev libqscintilla2-qt6-dev
          libsqlite3-dev libgtest-dev cmake g++ ninja-build python3-tds
          libqt6svg6 poppler-utils)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
echo "installing: ${missing[*]}"
"${sudo[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
