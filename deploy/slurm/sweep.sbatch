#!/bin/bash
# One sweep as a Slurm job array: task i runs shard i of N, N being the array's size, and
# writes results/<job id>/shard-i.jsonl under the folder the job was submitted from. The array
# must run from 0 to N-1 with no step (--array=0-3 for 4 shards): a task of any other array
# fails at once, before it sends a request. Submit the array, then a job that joins the shards
# once every task has succeeded:
#
#   job=$(sbatch --parsable deploy/slurm/sweep.sbatch)
#   sbatch --dependency=afterok:$job --job-name=brenvik-report \
#     --wrap "brenvik-report --html results/$job/report.html results/$job/shard-*.jsonl > results/$job/report.txt"
#
# The number of shards is set by --array, here or on sbatch's command line (which wins):
# `sbatch --array=0-7 deploy/slurm/sweep.sbatch` runs 8. Two settings are read from the
# environment of sbatch, which passes it on to every task:
#   BRENVIK       the program each task runs (default: brenvik, from the nodes' PATH)
#   BRENVIK_ARGS  more arguments, given to the program ahead of its shard flags and split at
#                 blanks, e.g. "-max-symbols 50" (default: none)
# so `BRENVIK=/opt/brenvik/bin/brenvik sbatch --parsable deploy/slurm/sweep.sbatch` needs no
# edit of this file.
#
# The exchange limits requests per public address, and one copy per address stays under it.
# --exclusive gives every task a node of its own, which helps only when each node has its own
# egress address; where the whole cluster shares one, throttle the array to one task at a
# time instead: --array=0-3%1.
#SBATCH --job-name=brenvik-sweep
#SBATCH --array=0-3
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=1
#SBATCH --mem=256M
#SBATCH --time=02:00:00
#SBATCH --exclusive
#SBATCH --output=brenvik-sweep-%A_%a.log
set -euo pipefail

count=${SLURM_ARRAY_TASK_COUNT:?not a task of a job array: submit with sbatch --array=0-N}
if [ "$SLURM_ARRAY_TASK_MIN" != 0 ] || [ "$SLURM_ARRAY_TASK_MAX" != $((count - 1)) ]; then
  echo "brenvik-sweep: the array must run from 0 to N-1 with no step, e.g. --array=0-$((count - 1));" \
    "this one has $count tasks from $SLURM_ARRAY_TASK_MIN to $SLURM_ARRAY_TASK_MAX" >&2
  exit 2
fi
read -r -a extra_args <<< "${BRENVIK_ARGS:-}"

out_dir="${SLURM_SUBMIT_DIR}/results/${SLURM_ARRAY_JOB_ID}"
mkdir -p "$out_dir"
exec "${BRENVIK:-brenvik}" "${extra_args[@]}" -shards "$count" -shard "$SLURM_ARRAY_TASK_ID" \
  -out "$out_dir/shard-$SLURM_ARRAY_TASK_ID.jsonl"
