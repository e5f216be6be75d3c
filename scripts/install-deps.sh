#!/usr/bin/env bash
# Installs the Debian 12 packages that Quillon's build, tests and scripts use directly, only
# when missing, with --no-install-recommends: every package used directly is named here,
# nothing is left to a recommendation. The list, line by line:
#   build tools; FreeTDS (DB-Library headers, and tsql/bsqldb/freebcp for the end-to-end tests);
#   Qt 6 (Widgets, Test, Charts, Svg) and QScintilla; the OpenGL development files that Qt's
#   CMake packages (Charts, OpenGL widgets) look for; SQLite and GoogleTest; libcrypto (the
#   server's password hashing);
#   Python end-to-end tests (/usr/bin/python3 with python3-tds);
#   desktop tests on a virtual display (xvfb-run needs xauth), key presses, a window manager
#   to run them under as well (openbox), screenshots, PDF checks of printing, a font for
#   every window and screenshot and one with CJK glyphs (the result pane's wide characters);
#   clang with its libFuzzer and sanitizer runtimes for the server's fuzz targets.
# Check a configured build against this list with ../shared/tools/check-install-deps BUILD_DIR.
set -euo pipefail
packages=(cmake ninja-build g++ pkg-config
          freetds-dev freetds-bin
          qt6-base-dev qt6-charts-dev libqt6svg6 libqscintilla2-qt6-dev
          libqt6opengl6-dev libegl-dev libglu1-mesa-dev
          libsqlite3-dev libgtest-dev libssl-dev
          python3 python3-tds
          xvfb xauth xdotool openbox imagemagick poppler-utils fonts-dejavu-core fonts-wqy-microhei
          clang libclang-rt-14-dev)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
echo "installing: ${missing[*]}"
"${sudo[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
