#!/usr/bin/env bash
# One sweep split over several machines with GNU parallel: one shard per machine, run over
# ssh, each shard's rows streamed back here into shard-i.jsonl, then joined by brenvik-report.
#
#   deploy/parallel/sweep-over-ssh.sh HOSTS_FILE [OUT_DIR]
#
# HOSTS_FILE lists one ssh destination per line (user@host, or host); '#' starts a comment.
# Every host needs brenvik installed (the .deb) and key-based ssh. The number of hosts is the
# number of shards. Each host must leave for the internet from an address of its own: the
# exchange limits requests per address, and one copy per address stays under the limit.
# Each shard's summary is printed as it ends, and kept in summaries.txt.
#
# Settings, read from the environment (each optional):
#   BRENVIK           the program the hosts run (default: brenvik, from the remote PATH)
#   BRENVIK_ARGS      more arguments, given to it ahead of its shard flags and split at
#                     blanks, e.g. "-max-symbols 50"
#   BRENVIK_REPORT    the report program run here (default: brenvik-report)
#   BRENVIK_SSH_OPTS  more options for ssh, split at blanks, e.g. "-F $HOME/.ssh/sweep.conf"
#                     for host names that only an ssh configuration file of their own knows
set -euo pipefail
hosts_file=${1:?usage: $0 HOSTS_FILE [OUT_DIR]}
out_dir=${2:-results/$(date +%Y%m%dT%H%M%S)}

mapfile -t hosts < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' -e '/^$/d' "$hosts_file")
shards=${#hosts[@]}
[ "$shards" -ge 1 ] || { echo "$0: no host in $hosts_file" >&2; exit 2; }
mkdir -p "$out_dir"
cd "$out_dir"

# Runs shard $2 on host $1. The shard is written to a scratch file on its host and sent back
# on standard output only once complete: a shard that fails half way leaves an empty file here
# and stops the run. Its summary comes back on standard error. Every word of the remote
# command is quoted for the remote shell.
run_shard() {
  local host=$1 shard=$2 word command=""
  local -a extra ssh_opts
  read -r -a extra <<< "${BRENVIK_ARGS:-}"
  read -r -a ssh_opts <<< "${BRENVIK_SSH_OPTS:-}"
  for word in "${BRENVIK:-brenvik}" "${extra[@]}" -shards "$SWEEP_SHARDS" -shard "$shard"; do
    command+="'${word//\'/\'\\\'\'}' "
  done
  ssh -n "${ssh_opts[@]}" -o BatchMode=yes "$host" \
    "f=\$(mktemp) && $command-out \"\$f\" >&2 && cat \"\$f\"; s=\$?; rm -f \"\$f\"; exit \$s" \
    > "shard-$shard.jsonl"
}
export -f run_shard
export SWEEP_SHARDS=$shards

# Host i runs shard i (--link pairs the two lists).
parallel --will-cite --link --jobs "$shards" --halt now,fail=1 --joblog parallel.log \
  run_shard "{1}" "{2}" ::: "${hosts[@]}" ::: $(seq 0 $((shards - 1))) 2> >(tee summaries.txt >&2)
wait $! # for tee, so that summaries.txt is whole

"${BRENVIK_REPORT:-brenvik-report}" --html report.html shard-*.jsonl | tee report.txt
echo "$0: $shards shards; report.txt and report.html in $(pwd)" >&2
