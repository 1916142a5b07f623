#!/usr/bin/env bash
# Installs, from Debian's package archive, everything that building, testing and benchmarking
# need. Safe to run again: packages already present are skipped, and when nothing is missing
# the package lists are not even refreshed. Runs as root (or through sudo when available).
set -euo pipefail

packages=(
  # build
  g++ cmake ninja-build pkg-config git ca-certificates
  libcurl4-openssl-dev libboost-json1.81-dev
  libisal-dev  # ISA-L: inflates gzip response bodies
  # tests and benchmarks
  openssl libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev zlib1g-dev time
  nghttp2-proxy  # nghttpx: an HTTP/2 front before the fake exchange in the tests
  # fuzzing: a clang whose C++23 support covers <expected>, and its libFuzzer runtime
  clang-16 libclang-rt-16-dev
  # the report tool, its browser test and the sharding recipe
  libcli11-dev chromium parallel
  slurm-wlm munge openssh-server python3-kubernetes  # deploy recipes' tests (Slurm, ssh, manifests)
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "setup: run as root to install: ${missing[*]}" >&2; exit 1; }
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
