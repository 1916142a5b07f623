#!/bin/bash
# One sweep as a Slurm job array: task i runs shard i of N (N is the array's size, so the
# array must run from 0 to N-1), writing results/<job id>/shard-i.jsonl under the folder the
# job was submitted from. Then a dependent job joins the shards:
#
#   job=$(sbatch --parsable deploy/slurm/sweep.sbatch)
#   sbatch --dependency=afterok:$job --job-name=brenvik-report \
#     --wrap "brenvik-report --html results/$job/report.html results/$job/shard-*.jsonl > results/$job/report.txt"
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

out_dir="${SLURM_SUBMIT_DIR}/results/${SLURM_ARRAY_JOB_ID}"
mkdir -p "$out_dir"
exec brenvik -shards "$SLURM_ARRAY_TASK_COUNT" -shard "$SLURM_ARRAY_TASK_ID" \
  -out "$out_dir/shard-$SLURM_ARRAY_TASK_ID.jsonl"
