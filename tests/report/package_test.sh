#!/usr/bin/env bash
# cmake --install puts both executables and their man pages under the prefix, and the Debian
# package that CPack builds holds them, depends on the libraries they link, and runs.
#   package_test.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: $0 BUILD_DIR}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "package_test: $*" >&2; exit 1; }

want=(bin/brenvik bin/brenvik-report share/man/man1/brenvik.1.gz share/man/man1/brenvik-report.1.gz
      share/doc/brenvik/deploy/kubernetes/sweep-job.yaml)

cmake --install "$build" --prefix "$dir/prefix" > "$dir/install.log" || { cat "$dir/install.log" >&2; fail "install failed"; }
for f in "${want[@]}"; do [ -e "$dir/prefix/$f" ] || fail "cmake --install left out $f"; done
for page in brenvik brenvik-report; do
  zcat "$dir/prefix/share/man/man1/$page.1.gz" | head -1 | grep -q '^\.TH ' || fail "$page.1.gz is no man page"
done

cpack --config "$build/CPackConfig.cmake" -B "$dir/package" > "$dir/cpack.log" 2>&1 ||
  { cat "$dir/cpack.log" >&2; fail "cpack failed"; }
debs=("$dir"/package/brenvik_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "no single brenvik_*.deb"
deb=${debs[0]}

contents=$(dpkg-deb --contents "$deb")
for f in "${want[@]}"; do
  grep -q " \./usr/$f\$" <<<"$contents" || fail "the package lacks /usr/$f"
done
depends=$(dpkg-deb --field "$deb" Depends)
for lib in libboost-json1.81.0 libcurl4 libisal2 libstdc++6; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done

dpkg-deb --extract "$deb" "$dir/root"
status=0
"$dir/root/usr/bin/brenvik" -h 2> "$dir/help" || status=$?
[ "$status" -eq 0 ] || fail "brenvik -h exited $status"
head -1 "$dir/help" | grep -q '^Usage of .*brenvik:$' || fail "brenvik -h printed: $(head -1 "$dir/help")"
[ "$("$dir/root/usr/bin/brenvik-report" --version)" = "brenvik-report 1.0" ] || fail "brenvik-report --version"

echo "package_test: $(basename "$deb") installs and runs; Depends: $depends"
