#!/bin/sh
# Smoke test of the server binary with an independent client: nngcat sends one heartbeat over
# REQ/REP and the answer's bytes are compared with the acknowledgement written out by hand.
#
#   smoke_nngcat.sh path/to/tovik_mq
set -u

server=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/tovik-smoke-XXXXXX") || exit 1
pid=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    echo "--- server stdout:" >&2; cat "$work/out" >&2
    echo "--- server stderr:" >&2; cat "$work/err" >&2
    exit 1
}

"$server" -i 127.0.0.1 -p 0 -n 4 -c "$work/connection" >"$work/out" 2>"$work/err" &
pid=$!

# The connection file is complete once it holds its second line.
tries=0
until grep -q '^## Message Queue Server Running$' "$work/connection" 2>/dev/null; do
    tries=$((tries + 1))
    [ "$tries" -gt 100 ] && fail "no connection file"
    sleep 0.05
done
port=$(awk 'NR == 1 { print $3 }' "$work/connection")
[ -n "$port" ] || fail "no port in the connection file"

# HEARTBEAT (type 1), reply flag 0, reply id 42, client name "x".
printf '\242\264\000\001\000\000\000\000\052\000\000\000\001x' >"$work/heartbeat.bin"
answer=$(nngcat --req0 --dial "tcp://127.0.0.1:$port" --file "$work/heartbeat.bin" --raw \
    --recv-timeout 2 | od -An -v -tx1 | tr -d ' \n')
# HEARTBEAT_ACK (type 2) with the same reply id and name.
expected=a2b40002000000002a0000000178
[ "$answer" = "$expected" ] || fail "answer '$answer', expected '$expected'"

kill "$pid"
wait "$pid"
status=$?
pid=
# A terminate signal is a force stop: exit code 1.
[ "$status" -eq 1 ] || fail "exit status $status after SIGTERM, expected 1"
grep -q '^Force stopping server!$' "$work/out" || fail "no force-stop line"
echo "smoke test passed: heartbeat answered on port $port"
