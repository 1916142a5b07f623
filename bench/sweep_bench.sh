#!/usr/bin/env bash
# The whole-sweep benchmark: one complete sweep (every listed instrument at all seven bar sizes)
# of the real program against the loopback fake exchange over HTTPS, with no added latency and
# realistic 300-candle series. It reports
#   - wall time / (successful downloads x 80 ms): how much the run costs beyond its own pacing;
#   - CPU time (user + system) per download;
#   - peak resident memory;
#   - the client connections the fake exchange accepted;
# against the goals, and exits 0 whether they are met or not: it measures, it does not judge.
# It exits 1 only when there is nothing to measure (build, server or run failed).
#
#   bench/sweep_bench.sh            (environment: BENCH_INSTRUMENTS, default 20)
#
# Builds the release preset's brenvik_loopback (the program's run() with the exchange address on
# its command line) and fake_exchange_server; needs /usr/bin/time (scripts/setup.sh).
set -euo pipefail

readonly instruments="${BENCH_INSTRUMENTS:-20}"
readonly pacing_ms=80          # the program's pause after each successful download
readonly rows_per_download=16  # two strategies x eight thresholds
readonly goal_ratio=1.02
readonly goal_cpu_ms=0.5
readonly goal_rss_mb=16
readonly goal_connections=1

cd "$(dirname "$0")/.."
work="$(mktemp -d)"
server=""

cleanup() {
  exec 3>&-
  if [ -n "$server" ] && kill -0 "$server" 2>/dev/null; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

fail() {
  echo "sweep_bench: $1" >&2
  [ $# -gt 1 ] && [ -s "$2" ] && sed 's/^/  /' "$2" >&2
  exit 1
}

echo "building (release preset) ..."
cmake --preset release >"$work/build.log" 2>&1 || fail "configure failed" "$work/build.log"
cmake --build --preset release -j 2 --target brenvik_loopback fake_exchange_server \
  >>"$work/build.log" 2>&1 || fail "build failed" "$work/build.log"
bin=build/release/tests/support

# The server runs until its standard input reaches end of file: fd 3 holds the fifo open, and
# closing it stops the server.
mkfifo "$work/control"
exec 3<>"$work/control"
"$bin/fake_exchange_server" --https --instruments "$instruments" \
  <"$work/control" >"$work/ready" 2>"$work/server.err" 3>&- &
server=$!
for _ in $(seq 600); do
  [ -s "$work/ready" ] && break
  kill -0 "$server" 2>/dev/null || fail "fake exchange did not start" "$work/server.err"
  sleep 0.1
done
read -r url ca <"$work/ready" || fail "fake exchange never became ready" "$work/server.err"

echo "sweeping $instruments instruments x 7 bar sizes against $url ..."
start_ns=$(date +%s%N)
status=0
/usr/bin/time -v -o "$work/time.txt" \
  "$bin/brenvik_loopback" "$url" "$ca" -out "$work/rows.jsonl" \
  >"$work/summary.json" 2>"$work/run.err" 3>&- || status=$?
end_ns=$(date +%s%N)

exec 3>&-
wait "$server" || true
server=""

[ "$status" -eq 0 ] || fail "brenvik_loopback exited with status $status" "$work/run.err"
summary_field() { sed -n "s/^ *\"$1\": *\([0-9]*\).*/\1/p" "$work/summary.json"; }
time_field() { sed -n "s/^[[:space:]]*$1: *//p" "$work/time.txt"; }
combos=$(summary_field combos)
failed=$(summary_field failed)
symbols=$(summary_field symbols)
[ -n "$combos" ] || fail "no summary" "$work/run.err"
user_s=$(time_field "User time (seconds)")
sys_s=$(time_field "System time (seconds)")
rss_kb=$(time_field "Maximum resident set size (kbytes)")
requests=$(sed -n 's/.*requests=\([0-9]*\).*/\1/p' "$work/server.err")
connections=$(sed -n 's/.*connections=\([0-9]*\).*/\1/p' "$work/server.err")

awk -v wall_ns="$((end_ns - start_ns))" -v combos="$combos" -v failed="$failed" \
  -v symbols="$symbols" -v user="$user_s" -v sys="$sys_s" -v rss_kb="$rss_kb" \
  -v requests="$requests" -v conns="$connections" -v pacing_ms="$pacing_ms" \
  -v per="$rows_per_download" -v g_ratio="$goal_ratio" -v g_cpu="$goal_cpu_ms" \
  -v g_rss="$goal_rss_mb" -v g_conns="$goal_connections" '
  function row(name, measured, goal, ok) {
    printf "%-36s %12s   %-11s %s\n", name, measured, goal, ok == "" ? "" : (ok ? "met" : "MISSED")
  }
  BEGIN {
    downloads = combos / per
    wall = wall_ns / 1e9
    paced = downloads * pacing_ms / 1000
    ratio = downloads > 0 ? wall / paced : 0
    cpu_ms = downloads > 0 ? (user + sys) * 1000 / downloads : 0
    rss_mb = rss_kb / 1024
    printf "symbols %d, successful downloads %d, failed %d, rows %d, requests served %d\n",
      symbols, downloads, failed, combos + failed, requests
    beyond_ms = (wall - paced) * 1000
    printf "wall %.3f s, pacing alone %.3f s, beyond pacing %.1f ms (%.2f ms per download)\n",
      wall, paced, beyond_ms, (downloads > 0 ? beyond_ms / downloads : 0)
    printf "CPU user %.2f s + system %.2f s\n\n", user, sys
    row("figure", "measured", "goal", "")
    row("wall / (downloads x 80 ms)", sprintf("%.4f", ratio), "<= " g_ratio, ratio <= g_ratio)
    row("CPU (user+sys) per download", sprintf("%.3f ms", cpu_ms), "<= " g_cpu " ms",
      cpu_ms <= g_cpu)
    row("peak resident memory", sprintf("%.1f MiB", rss_mb), "<= " g_rss " MiB", rss_mb <= g_rss)
    row("connections accepted by the server", conns, g_conns, conns == g_conns)
  }'
