#!/usr/bin/env bash
# Installs what is missing, builds the optimised program and runs one sweep. Every argument is
# passed to the program, for example: scripts/sweep.sh -out sweep.jsonl -max-symbols 5
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release --target brenvik
exec build/release/src/driver/brenvik "$@"
