#!/usr/bin/env bash
# Builds the Debian package from the hardened "package" build and puts it in dist/:
#
#   scripts/package.sh [-DVAR=VALUE...]           dist/brenvik_<version>_<arch>.deb
#   scripts/package.sh --check [-DVAR=VALUE...]   the same, then proves it: builds the same
#                                                 sources again from scratch in another folder,
#                                                 compares the two packages byte for byte, and
#                                                 runs lintian, which must find no error and
#                                                 no warning
#
# -D settings go to CMake, e.g. -DBRENVIK_MAINTAINER="Sweep team <sweep@example.org>".
# File times in the package are SOURCE_DATE_EPOCH, by default the time of the last commit.
set -euo pipefail
cd "$(dirname "$0")/.."
umask 022  # the modes of what the build makes, and so of the package's files

check=false
if [ "${1:-}" = --check ]; then
  check=true
  shift
fi
for setting in "$@"; do
  [[ $setting == -D* ]] || { echo "usage: $0 [--check] [-DVAR=VALUE...]" >&2; exit 2; }
done

scripts/setup.sh package
# Taken once, so that both builds of --check carry the same time stamp.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct) ||
    { echo "package: not a git checkout: set SOURCE_DATE_EPOCH" >&2; exit 1; }
  export SOURCE_DATE_EPOCH
fi

# Configures, builds and packages into folder $1, leaving the one .deb's path in $deb.
package_in() {
  local build=$1
  cmake --preset package -B "$build" "${settings[@]}" >/dev/null
  cmake --build "$build"
  rm -rf "$build/cpack"
  cpack --config "$build/CPackConfig.cmake" -B "$build/cpack" >/dev/null
  local debs=("$build"/cpack/*.deb)
  [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "package: no single .deb in $build/cpack" >&2; exit 1; }
  deb=${debs[0]}
}

settings=("$@")
package_in build/package
mkdir -p dist
rm -f dist/brenvik_*.deb
cp "$deb" dist/
deb=dist/$(basename "$deb")
echo "package: $deb"
$check || exit 0

first=$deb
again=build/package-again
rm -rf "$again"
package_in "$again"
if ! cmp "$first" "$deb"; then
  echo "package: two builds of the same sources differ; diffoscope shows where" >&2
  exit 1
fi
echo "package: a second build from scratch in $again gave the same bytes ($(sha256sum < "$first" | cut -c1-16)...)"
lintian --fail-on error,warning --display-info "$first"
echo "package: lintian found no error and no warning"
