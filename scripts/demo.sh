#!/usr/bin/env bash
# A whole sweep without the exchange and without network, to see what a sweep and its report
# look like before the first real one:
#
#   scripts/demo.sh [FOLDER]      (default: build/demo-output in the repository)
#
# Installs what is missing, builds the "demo" preset, starts the fake exchange that the tests
# use on loopback (HTTPS with a CA made at start), sweeps its instruments through the
# program's real run pointed at it, and writes FOLDER/demo.jsonl (the rows),
# FOLDER/demo-trades.jsonl (the trade ledger) and FOLDER/demo.html (the report's page, with the
# trades of its top results and of its instruments map's cells) with brenvik-report. One download of the grid fails on purpose, so that the report's failures
# table has a row. The prices are generated: a deterministic random walk, not market data. The
# run takes about ten seconds.
set -euo pipefail
readonly instruments=8
readonly fail_every=40  # 8 instruments x 7 bar sizes: the 40th download fails, and only it
readonly bar_sizes=7

repo="$(cd "$(dirname "$0")/.." && pwd)"
case "${1:-}" in
  -h | --help) echo "usage: $0 [FOLDER]"; exit 0 ;;
  -*) echo "usage: $0 [FOLDER]" >&2; exit 2 ;;
esac
[ $# -le 1 ] || { echo "usage: $0 [FOLDER]" >&2; exit 2; }
out=${1:-$repo/build/demo-output}
mkdir -p "$out"
out="$(cd "$out" && pwd)"

(
  cd "$repo"
  scripts/setup.sh demo
  cmake --preset demo >/dev/null
  cmake --build --preset demo
) >&2
bin=$repo/build/demo
server_bin=$bin/tests/support/fake_exchange_server
loopback_bin=$bin/tests/support/brenvik_loopback
report_bin=$bin/src/report/brenvik-report

work="$(mktemp -d)"
server=""
stop_server() {
  exec 3>&-  # end of file on the server's standard input stops it
  if [ -n "$server" ]; then
    wait "$server" 2>/dev/null || true
    server=""
  fi
}
cleanup() {
  stop_server
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
fail() {
  echo "demo: $1" >&2
  [ $# -gt 1 ] && [ -s "$2" ] && sed 's/^/  /' "$2" >&2
  exit 1
}

mkfifo "$work/control" "$work/ready"
"$server_bin" --https --instruments "$instruments" --fail-every "$fail_every" \
  <"$work/control" >"$work/ready" 2>"$work/server.err" &
server=$!
exec 3>"$work/control"
read -r url ca <"$work/ready" || fail "the fake exchange did not start" "$work/server.err"

echo "demo: sweeping $instruments generated instruments x $bar_sizes bar sizes at $url" >&2
status=0
"$loopback_bin" "$url" "$ca" -out "$out/demo.jsonl" -trades "$out/demo-trades.jsonl" \
  >"$out/demo-summary.json" || status=$?
stop_server
[ "$status" -eq 0 ] || fail "the sweep exited with status $status"
cat "$out/demo-summary.json"

symbols=$(sed -n 's/^ *"symbols": *\([0-9]*\).*/\1/p' "$out/demo-summary.json")
[ "$symbols" = "$instruments" ] || fail "the sweep took ${symbols:-no} instruments, not $instruments"

"$report_bin" --html "$out/demo.html" \
  --title "Demo sweep of generated prices (a random walk), not market data" \
  "$out/demo.jsonl" "$out/demo-trades.jsonl" || fail "brenvik-report failed"
[ -s "$out/demo.html" ] || fail "brenvik-report wrote no page"

cat >&2 <<EOF

demo: the rows are in   $out/demo.jsonl
      the trades in     $out/demo-trades.jsonl
      the summary in    $out/demo-summary.json
      the report page   $out/demo.html  (open it in a browser)
demo: the prices come from the fake exchange's random walk, not from the market.
EOF
