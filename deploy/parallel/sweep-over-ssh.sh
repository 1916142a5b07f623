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
set -euo pipefail
hosts_file=${1:?usage: $0 HOSTS_FILE [OUT_DIR]}
out_dir=${2:-results/$(date +%Y%m%dT%H%M%S)}

mapfile -t hosts < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' -e '/^$/d' "$hosts_file")
shards=${#hosts[@]}
[ "$shards" -ge 1 ] || { echo "$0: no host in $hosts_file" >&2; exit 2; }
mkdir -p "$out_dir"
cd "$out_dir"

# Host i runs shard i (--link pairs the two lists). The shard is written to a scratch file on
# its host and sent back on standard output only once complete: a shard that fails half way
# leaves an empty file here and stops the run. Summaries come back on standard error.
parallel --will-cite --link --jobs "$shards" --halt now,fail=1 --joblog parallel.log \
  "ssh -o BatchMode=yes {1} 'f=\$(mktemp) && brenvik -shards $shards -shard {2} -out \$f >&2 && cat \$f; s=\$?; rm -f \$f; exit \$s' > shard-{2}.jsonl" \
  ::: "${hosts[@]}" ::: $(seq 0 $((shards - 1))) 2> >(tee summaries.txt >&2)

brenvik-report --html report.html shard-*.jsonl | tee report.txt
echo "$0: $shards shards; report.txt and report.html in $(pwd)" >&2
