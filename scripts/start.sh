#!/usr/bin/env bash
# Builds Quillon and starts it on a local quillon-server holding the sample database.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLON_BUILD_TESTS=OFF >/dev/null
cmake --build build

data="${QUILLON_DATA:-$HOME/.local/share/quillon-server}"
mkdir -p "$data"
pwfile="$data/sa-password"
if [ ! -s "$pwfile" ]; then
    (umask 077; head -c 12 /dev/urandom | base64 | tr -d '/+=' > "$pwfile")
fi
build/localserver/quillon-server --data "$data" --sample --sa-password-file "$pwfile" --port "${QUILLON_PORT:-1433}" &
server=$!
trap 'kill $server 2>/dev/null' EXIT INT TERM
sleep 1
echo "quillon-server is running on 127.0.0.1:${QUILLON_PORT:-1433}; log in as sa with the password in $pwfile"
echo "for example: tsql -H 127.0.0.1 -p ${QUILLON_PORT:-1433} -U sa -P \"\$(cat $pwfile)\""
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    build/src/ui/frame/quillon
else
    echo "no display: press Ctrl-C to stop the server"
    wait $server
fi
