#!/usr/bin/env bash
# Installs what is missing (the compiler, CMake and the libraries the programs link, nothing of
# the tests), builds brenvik and brenvik-report, and runs one sweep. Every argument is passed to
# brenvik, for example: scripts/sweep.sh -out sweep.jsonl -max-symbols 5
# Build output goes to standard error, so standard output carries only the run's summary, and
# relative paths are taken from where the script was started. The programs are left in
# build/programs/src/driver/brenvik and build/programs/src/report/brenvik-report.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
(
  cd "$repo"
  scripts/setup.sh build
  cmake --preset programs >/dev/null
  cmake --build --preset programs
) >&2
exec "$repo/build/programs/src/driver/brenvik" "$@"
