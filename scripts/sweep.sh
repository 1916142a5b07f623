#!/usr/bin/env bash
# Installs what is missing, builds the optimised program and runs one sweep. Every argument is
# passed to the program, for example: scripts/sweep.sh -out sweep.jsonl -max-symbols 5
# Build output goes to standard error, so standard output carries only the run's summary, and
# relative paths are taken from where the script was started.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
(
  cd "$repo"
  scripts/setup.sh
  cmake --preset release >/dev/null
  cmake --build --preset release --target brenvik
) >&2
exec "$repo/build/release/src/driver/brenvik" "$@"
