#!/usr/bin/env bash
# Installs what is missing, builds and runs the whole test suite: the optimised build with
# warnings as errors, then the same tests under AddressSanitizer and UndefinedBehaviorSanitizer.
# "scripts/test.sh release" or "scripts/test.sh sanitize" runs one of the two.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test
presets=("$@")
[ ${#presets[@]} -eq 0 ] && presets=(release sanitize)
for preset in "${presets[@]}"; do
  echo "== $preset build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  echo "== $preset tests"
  ctest --preset "$preset"
done
