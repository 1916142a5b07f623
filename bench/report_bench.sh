#!/usr/bin/env bash
# Measures brenvik-report on three inputs, with the files already in the page cache:
#   history  20 daily sweeps of 250 instruments, 4 shards each (80 files, 560,000 rows)
#   doubled  one file of 400,064 rows given twice
#   ledger   one sweep of 400 instruments (44,620 rows) with its trade ledger (100,231 trades),
#            beside the same rows alone (rows)
# For each format (text, csv, markdown, json, text with the HTML page, and for the ledger the
# trades table as CSV) it prints the wall time (best of 3) and the input read per second of it,
# the CPU time (user and system, of that run) and the peak resident memory. On a machine shared
# with other work the CPU time is the steadier figure.
#   bench/report_bench.sh [--callgrind] [REPORT [GENERATOR]]
# --callgrind prints instead the figure that does not depend on the machine's load: the
# instructions per input line (callgrind's Ir, every thread of the process) of the default
# report on smaller inputs of the same kinds (20 sweeps of 25 instruments; 40,000 lines of
# the single file given twice; a sweep of 40 instruments with its ledger). It takes about a
# minute and needs valgrind.
# REPORT defaults to build/release/src/report/brenvik-report, GENERATOR to
# build/release/bench/history_rows. A measurement, not a test: it never fails on a figure.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
callgrind=false
if [ "${1:-}" = --callgrind ]; then
  callgrind=true
  shift
fi
report=${1:-$repo/build/release/src/report/brenvik-report}
generator=${2:-$repo/build/release/bench/history_rows}
command -v /usr/bin/time >/dev/null || { echo "report_bench: needs /usr/bin/time (package time)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/history" "$work/single" "$work/ledger"
if $callgrind; then
  command -v valgrind >/dev/null || { echo "report_bench: --callgrind needs valgrind" >&2; exit 1; }
  "$generator" "$work/history" 20 25 4
  "$generator" "$work/single" 1 3572 1
  "$generator" "$work/ledger" 1 40 1 trades
  head -n 40000 "$work/single/day-01-shard-0.jsonl" >"$work/part.jsonl"
  instructions() {  # name files...
    local name=$1
    shift
    local rows
    rows=$(cat "$@" | wc -l)
    valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" "$report" "$@" \
      >/dev/null 2>"$work/valgrind.log" || true
    local ir
    ir=$(sed -n 's/^summary: *//p' "$work/callgrind.out")
    awk -v n="$name" -v r="$rows" -v i="$ir" \
      'BEGIN { printf "%-8s %8d lines  %13d instructions  %6.0f per line\n", n, r, i, i / r }'
  }
  instructions history "$work"/history/*.jsonl
  instructions doubled "$work/part.jsonl" "$work/part.jsonl"
  instructions ledger "$work/ledger/day-01-shard-0.jsonl" "$work/ledger/day-01-shard-0-trades.jsonl"
  exit 0
fi
"$generator" "$work/history" 20 250 4
"$generator" "$work/single" 1 3572 1
"$generator" "$work/ledger" 1 400 1 trades
history=("$work"/history/*.jsonl)
single=$work/single/day-01-shard-0.jsonl
doubled=("$single" "$single")
ledger=("$work/ledger/day-01-shard-0.jsonl" "$work/ledger/day-01-shard-0-trades.jsonl")

measure() {  # name format files...
  local name=$1 format=$2
  shift 2
  local bytes=0 f
  for f in "$@"; do bytes=$((bytes + $(stat -c %s "$f"))); done
  cat "$@" >/dev/null
  local args=(-f "$format")
  if [ "$format" = html ]; then args=(--html "$work/page.html"); fi
  if [ "$format" = trades ]; then args=(-t trades -f csv); fi
  local best="" cpu="" rss=0 run
  for run in 1 2 3; do
    /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$report" "${args[@]}" "$@" >"$work/out" 2>"$work/err" || true
    read -r seconds user system kb <"$work/time"
    if [ -z "$best" ] || awk -v a="$seconds" -v b="$best" 'BEGIN { exit !(a < b) }'; then
      best=$seconds
      cpu=$(awk -v u="$user" -v s="$system" 'BEGIN { print u + s }')
    fi
    [ "$kb" -gt "$rss" ] && rss=$kb
  done
  awk -v n="$name" -v f="$format" -v b="$bytes" -v s="$best" -v c="$cpu" -v r="$rss" 'BEGIN {
    printf "%-8s %-9s %7.1f MB  %6.2f s  %7.0f MB/s  CPU %6.2f s  peak RSS %5.1f MB\n", n, f, b / 1e6, s, (s > 0 ? b / 1e6 / s : 0), c, r / 1024
  }'
}

for format in text csv markdown json html; do
  measure history "$format" "${history[@]}"
done
for format in text csv markdown json html; do
  measure doubled "$format" "${doubled[@]}"
done
for format in text html; do
  measure rows "$format" "${ledger[0]}"
done
for format in text html trades; do
  measure ledger "$format" "${ledger[@]}"
done
