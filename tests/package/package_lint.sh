#!/usr/bin/env bash
# The Debian package as a Debian maintainer checks it: built from the build
# tree with cpack, lintian (pedantic, informational tags shown) must report
# no error and no warning; its control fields and metadata name no
# placeholder address.
#
#   package_lint.sh BUILD_DIR
#
# Exit status 77 (skipped) when a tool it needs is missing.
set -uo pipefail
build=${1:?usage: package_lint.sh BUILD_DIR}

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../e2e/lib.sh
. "$here/../e2e/lib.sh" || { echo "lint: FAILED: cannot read $here/../e2e/lib.sh"; exit 1; }
need_tools lint cpack dpkg-deb dpkg-shlibdeps lintian
export LC_ALL=C.UTF-8

begin_work lint
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/pkg" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack could not build the package"; }
debs=("$work"/pkg/tappora_*.deb)
[ ${#debs[@]} = 1 ] && [ -f "${debs[0]}" ] || fail "no single tappora_*.deb in $work/pkg"
deb=${debs[0]}

# Lintian's own exit status says whether a tag of the --fail-on levels came.
lintian --pedantic --display-info --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1
status=$?
grep -v '^running with root privileges' "$work/lintian.log"
[ "$status" = 0 ] || fail "lintian reports errors or warnings (status $status)"

# No placeholder or made-up address in what the package says about itself.
dpkg-deb -x "$deb" "$work/root" || fail "dpkg-deb -x failed"
for field in Maintainer Homepage; do
  value=$(dpkg-deb -f "$deb" "$field")
  grep -qi 'example\.' <<<"$value" && fail "$field is a placeholder: $value"
done
grep -rli 'example\.\(org\|com\|net\)' "$work/root/usr/share/metainfo" "$work/root/usr/share/applications" &&
  fail "the desktop entry or the metadata names an example address"

echo "lint: passed ($(basename "$deb"))"
