#!/usr/bin/env bash
# Builds the fuzz targets (the "fuzz" preset) and runs each one for a bounded time, by default
# 40 seconds: "scripts/fuzz.sh [seconds-per-target [target...]]", every target unless some are
# named (json_text report_rows row_readers: those of the rows and the report). Each target starts from a copy of its
# seeds in fuzz/corpus/<name>/, so the committed seeds never grow. Fails on any crash, broken
# property, sanitizer report, leak, time-out or excess memory; the input that caused it is kept
# under build/fuzz/runs/artifacts/<name>/ and can be replayed by passing it to the target.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-40}
usage="usage: $0 [seconds-per-target [target...]]"
[[ $seconds =~ ^[1-9][0-9]*$ ]] || { echo "$usage" >&2; exit 2; }
targets=(envelope_decoder candle candle_decoder price flags json_text report_rows row_readers)
if [ $# -gt 1 ]; then
  for named in "${@:2}"; do
    [[ " ${targets[*]} " == *" $named "* ]] || { echo "$0: no fuzz target $named" >&2; exit 2; }
  done
  targets=("${@:2}")
fi
# One input may take this long before it counts as a hang.
input_timeout=10
rss_limit_mb=2048

scripts/setup.sh fuzz
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

runs=build/fuzz/runs
rm -rf "$runs"
mkdir -p "$runs"
export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
if symbolizer=$(command -v llvm-symbolizer); then export ASAN_SYMBOLIZER_PATH=$symbolizer; fi

failed=()
for target in "${targets[@]}"; do
  corpus=$runs/corpus/$target
  artifacts=$runs/artifacts/$target
  log=$runs/$target.log
  mkdir -p "$corpus" "$artifacts"
  cp fuzz/corpus/"$target"/* "$corpus"/
  options=(-max_total_time="$seconds" -timeout="$input_timeout" -rss_limit_mb="$rss_limit_mb"
           -print_final_stats=1 -artifact_prefix="$artifacts/")
  [ -f fuzz/"$target".dict ] && options+=(-dict=fuzz/"$target".dict)

  status=0
  build/fuzz/fuzz/"$target"_fuzz "${options[@]}" "$corpus" >"$log" 2>&1 || status=$?
  # A sanitizer that only reports still fails the run.
  if grep -qE '^==[0-9]+==ERROR|runtime error:|property failed' "$log"; then
    [ "$status" -eq 0 ] && status=1
  fi

  final=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -n 1 || true)
  executed=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  if [ "$status" -eq 0 ]; then
    printf '%-17s ok    executions %s\n                  %s\n' "$target" "${executed:-?}" "$final"
  else
    failed+=("$target")
    printf '%-17s FAILED (status %s), log %s, input in %s\n' "$target" "$status" "$log" "$artifacts"
    grep -E -A12 'property failed|^==[0-9]+==ERROR|runtime error:' "$log" | head -n 40 || true
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: failed: ${failed[*]}" >&2
  exit 1
fi
echo "fuzz: all ${#targets[@]} targets ran ${seconds}s each without a finding"
