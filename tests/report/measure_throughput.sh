#!/usr/bin/env bash
# Measures how fast brenvik-report reads output files: writes SIZE_MB (default 300) of rows in
# the sweep's layout, then times the report over them, the file already in the page cache.
# A measurement, not a test: it prints MB/s and never fails on the figure.
#   tests/report/measure_throughput.sh build/release/src/report/brenvik-report [SIZE_MB]
set -euo pipefail
report=${1:?usage: $0 path/to/brenvik-report [SIZE_MB]}
size_mb=${2:-300}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

awk -v limit=$((size_mb * 1000 * 1000)) 'BEGIN {
  split("1m 3m 5m 15m 30m 1h 2h", iv, " ")
  split("0.05 0.1 0.15 0.2 0.25 0.3 0.4 0.5", th, " ")
  srand(7)
  for (n = 0; bytes < limit; n++) {
    for (i = 1; i <= 7; i++) for (s = 1; s <= 2; s++) for (t = 1; t <= 8; t++) {
      trades = int(rand() * 10); wins = int(rand() * (trades + 1))
      line = sprintf("{\"run_at\":\"2025-03-01T10:00:00+01:00\",\"host\":\"node-1\",\"provider\":\"okx_public\",\"inst_id\":\"COIN%d-USDT-SWAP\",\"interval\":\"%s\",\"strategy\":\"strategy%d_baseline\",\"threshold\":%s,\"candles\":300,\"metrics\":{\"trades\":%d,\"wins\":%d,\"losses\":%d,\"win_rate\":%.4g,\"realized_roi_pct\":%.2f,\"max_drawdown_pct\":%.2f}}",
                     n, iv[i], s, th[t], trades, wins, trades - wins,
                     trades ? wins / trades : 0, rand() * 100 - 40, rand() * 30)
      print line
      bytes += length(line) + 1
    }
  }
}' > "$dir/sweep.jsonl"

bytes=$(stat -c %s "$dir/sweep.jsonl")
cat "$dir/sweep.jsonl" > /dev/null
times=()
for run in 1 2 3; do
  start=$(date +%s%N)
  "$report" --html "$dir/report.html" "$dir/sweep.jsonl" > /dev/null
  times+=($(( $(date +%s%N) - start )))
done
awk -v bytes="$bytes" -v times="${times[*]}" 'BEGIN {
  n = split(times, t, " "); best = t[1]
  for (i = 2; i <= n; i++) if (t[i] < best) best = t[i]
  printf "brenvik-report: %d bytes in %.3f s (best of %d): %.0f MB/s\n", bytes, best / 1e9, n, bytes / 1e6 / (best / 1e9)
}'
