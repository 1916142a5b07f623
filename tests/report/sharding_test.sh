#!/usr/bin/env bash
# Four shards of one sweep, run side by side by GNU parallel against the loopback fake
# exchange, hold exactly the rows of one unsharded run, apart from each row's run time and
# host; and the report reads the shards, in any order, as it reads the unsharded file.
#   sharding_test.sh FAKE_EXCHANGE_SERVER BRENVIK_LOOPBACK BRENVIK_REPORT
set -euo pipefail
server=${1:?} loopback=${2:?} report=${3:?}
shards=4

dir=$(mktemp -d)
server_pid=""
cleanup() {
  exec 3>&- 2>/dev/null || true
  [ -n "$server_pid" ] && wait "$server_pid" 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT
fail() { echo "sharding_test: $*" >&2; exit 1; }

# The server stops when its standard input (the fifo ctl) reaches end of file.
mkfifo "$dir/ctl" "$dir/ready"
"$server" --instruments 8 --fail-every 19 < "$dir/ctl" > "$dir/ready" 2> "$dir/server.err" &
server_pid=$!
exec 3> "$dir/ctl"
read -r url ca < "$dir/ready" || fail "the fake exchange did not start"

"$loopback" "$url" "$ca" -out "$dir/all.jsonl" > "$dir/all.summary"
parallel --will-cite --halt now,fail=1 -j "$shards" \
  "$loopback" "$url" "$ca" -shards "$shards" -shard {} -out "$dir/shard-{}.jsonl" \
  ::: $(seq 0 $((shards - 1))) > "$dir/shard.summaries"
exec 3>&-
wait "$server_pid"
server_pid=""

# Rows without their run time and host, which are the first two members of every row.
strip() {
  sed -E 's/^\{"run_at":"[^"]*","host":"[^"]*",/{/' "$@" | LC_ALL=C sort
}
strip "$dir/all.jsonl" > "$dir/all.rows"
strip "$dir"/shard-*.jsonl > "$dir/shards.rows"

rows=$(wc -l < "$dir/all.rows")
[ "$rows" -gt 0 ] || fail "the unsharded run wrote no rows"
! grep -q '"run_at"' "$dir/all.rows" "$dir/shards.rows" || fail "rows of an unexpected layout"
grep -q '"error"' "$dir/all.rows" || fail "no failed download to compare"
for ((i = 0; i < shards; i++)); do
  [ -s "$dir/shard-$i.jsonl" ] || fail "shard $i wrote no rows"
done
if ! cmp -s "$dir/all.rows" "$dir/shards.rows"; then
  echo "failed downloads, unsharded then sharded:" >&2
  grep -h '"error"' "$dir/all.rows" >&2 || true
  grep -h '"error"' "$dir/shards.rows" >&2 || true
  fail "the shards differ from the unsharded run: $(diff "$dir/all.rows" "$dir/shards.rows" | head -5)"
fi

# The report, shards given out of order, agrees with the report on the unsharded file.
tables=grid,top,failures
"$report" -f csv -t "$tables" "$dir/all.jsonl" > "$dir/all.report"
"$report" -f csv -t "$tables" $(ls "$dir"/shard-*.jsonl | sort -r) > "$dir/shards.report"
cmp -s "$dir/all.report" "$dir/shards.report" ||
  fail "the report on the shards differs: $(diff "$dir/all.report" "$dir/shards.report" | head -5)"

echo "sharding_test: $rows rows in $shards shards equal the unsharded run"
