#!/usr/bin/env bash
# Builds Quillon and starts it on a local quillon-server holding the sample database.
# QUILLON_PORT (default 1433) and QUILLON_DATA (default ~/.local/share/quillon-server) choose
# the server's port and data folder.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLON_BUILD_TESTS=OFF >/dev/null
cmake --build build

port="${QUILLON_PORT:-1433}"
data="${QUILLON_DATA:-$HOME/.local/share/quillon-server}"
mkdir -p "$data"
pwfile="$data/sa-password"
if [ ! -s "$pwfile" ]; then
    (umask 077; head -c 12 /dev/urandom | base64 | tr -d '/+=' > "$pwfile")
fi

# The server says "listening on ADDR:PORT" once it takes logins; wait for that line rather
# than for a fixed time (creating the sample database the first time takes a while).
out=$(mktemp)
build/localserver/quillon-server --data "$data" --sample --sa-password-file "$pwfile" \
    --port "$port" >"$out" 2>&1 &
server=$!
trap 'kill $server 2>/dev/null; rm -f "$out"' EXIT
trap 'exit 130' INT TERM
for _ in $(seq 600); do
    grep -q '^listening on ' "$out" && break
    if ! kill -0 $server 2>/dev/null; then
        if grep -q 'Address already in use' "$out"; then
            echo "start.sh: port $port is taken (another quillon-server or SQL Server listens there);" >&2
            echo "start.sh: stop that one, or choose another port: QUILLON_PORT=14330 scripts/start.sh" >&2
        else
            echo "start.sh: quillon-server did not start:" >&2
            cat "$out" >&2
        fi
        exit 1
    fi
    sleep 0.1
done
if ! grep -q '^listening on ' "$out"; then
    echo "start.sh: quillon-server did not report 'listening on' within a minute:" >&2
    cat "$out" >&2
    exit 1
fi
address=$(sed -n 's/^listening on //p' "$out" | head -n 1)
echo "quillon-server is running on $address; log in as sa with the password in $pwfile"
echo "for example: tsql -H ${address%:*} -p ${address##*:} -U sa -P \"\$(cat $pwfile)\""
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    # The first query window logs in at once, on the sample database; the password goes by
    # the environment, never on the command line where every user could read it.
    QUILLON_PASSWORD="$(cat "$pwfile")" build/src/ui/frame/quillon -S "$address" -U sa -d sales
else
    echo "no display: press Ctrl-C to stop the server"
    wait $server
fi
