#!/usr/bin/env bash
# Installs the built tree into a temporary DESTDIR through scripts/install,
# checks every file landed where the system looks for it, validates the desktop
# entry when desktop-file-validate is there, and checks that --uninstall
# leaves no file behind.
# Usage: install_test.sh <build dir> <source dir>
set -euo pipefail
build_dir=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

export DESTDIR="$stage"
DOVRA_BUILD_DIR="$build_dir" "$source_dir/scripts/install" --no-build --prefix /usr/local >/dev/null

udev_dir=$(sed -n 's/^DOVRA_UDEV_RULES_DIR:PATH=//p' "$build_dir/CMakeCache.txt")
for f in /usr/local/bin/dovra \
         /usr/local/share/applications/dovra.desktop \
         /usr/local/share/icons/hicolor/scalable/apps/dovra.svg \
         "$udev_dir/60-dovra-i2c.rules" \
         /usr/local/lib/modules-load.d/dovra.conf \
         /usr/local/share/dovra/install-manifest.txt; do
  [ -f "$stage$f" ] || fail "$f not installed"
done
[ -x "$stage/usr/local/bin/dovra" ] || fail "dovra is not executable"
"$stage/usr/local/bin/dovra" --version | grep -q '^dovra ' || fail "installed dovra does not run"
grep -qx 'i2c-dev' "$stage/usr/local/lib/modules-load.d/dovra.conf" || fail "modules-load file lacks i2c-dev"

desktop="$stage/usr/local/share/applications/dovra.desktop"
for line in 'Name=Dovra' 'Exec=dovra' 'Icon=dovra' 'Categories=Settings;HardwareSettings;' 'NoDisplay=false'; do
  grep -qxF "$line" "$desktop" || fail "desktop entry lacks $line"
done
if command -v desktop-file-validate >/dev/null; then
  # A hint (two main categories, say) leaves the exit status at 0 but is a fault too.
  report=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate refused the entry: $report"
  [ -z "$report" ] || fail "desktop-file-validate: $report"
else
  echo "desktop-file-validate not found: entry not validated"
fi
# The manifest names the files as the running system sees them, without DESTDIR.
if grep -q "$stage" "$stage/usr/local/share/dovra/install-manifest.txt"; then
  fail "manifest holds staging paths"
fi

DOVRA_BUILD_DIR="$build_dir" "$source_dir/scripts/install" --uninstall --prefix /usr/local >/dev/null
left=$(find "$stage" -type f -o -type l)
[ -z "$left" ] || fail "left after uninstall: $left"
[ ! -e "$stage/usr/local/share/dovra" ] || fail "share/dovra left after uninstall"
echo "install and uninstall OK"
