#!/usr/bin/env bash
# Installs the built tree into a temporary DESTDIR through scripts/install, for
# each prefix of the table: checks every file landed where the system looks for
# it under that prefix, that the closing message says how to start Dovra, and
# that --uninstall leaves no file behind. Validates the desktop entry when
# desktop-file-validate is there.
# Usage: install_test.sh <build dir> <source dir>
set -euo pipefail
build_dir=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# A PATH with /usr/local/bin and /usr/bin, as sudo and most sessions have it.
export PATH=/usr/local/bin:/usr/bin:/bin
export DESTDIR="$stage"
cache="$build_dir/CMakeCache.txt"
udev_override=$(sed -n 's/^DOVRA_UDEV_RULES_DIR:PATH=//p' "$cache")
modules_override=$(sed -n 's/^DOVRA_MODULES_LOAD_DIR:PATH=//p' "$cache")

#  prefix given  prefix      udev rule folder       modules-load folder            how to start it
cases=(
  "/usr/local     /usr/local  /etc/udev/rules.d      /usr/local/lib/modules-load.d  dovra"
  "/usr/          /usr        /usr/lib/udev/rules.d  /usr/lib/modules-load.d        dovra"
  "/opt/dovra     /opt/dovra  /etc/udev/rules.d      /etc/modules-load.d            /opt/dovra/bin/dovra"
)
for row in "${cases[@]}"; do
  read -r given prefix udev_dir modules_dir start <<<"$row"
  udev_dir=${udev_override:-$udev_dir}
  modules_dir=${modules_override:-$modules_dir}

  said=$(DOVRA_BUILD_DIR="$build_dir" "$source_dir/scripts/install" --no-build --prefix "$given" | tail -n 1)
  for f in "$prefix/bin/dovra" \
           "$prefix/share/applications/dovra.desktop" \
           "$prefix/share/icons/hicolor/scalable/apps/dovra.svg" \
           "$udev_dir/60-dovra-i2c.rules" \
           "$modules_dir/dovra.conf" \
           "$prefix/share/dovra/install-manifest.txt"; do
    [ -f "$stage$f" ] || fail "$given: $f not installed"
  done
  [ -x "$stage$prefix/bin/dovra" ] || fail "$given: dovra is not executable"
  "$stage$prefix/bin/dovra" --version | grep -q '^dovra ' || fail "$given: installed dovra does not run"
  grep -qx 'i2c-dev' "$stage$modules_dir/dovra.conf" || fail "$given: modules-load file lacks i2c-dev"
  [ "$said" = "Installed Dovra under $stage$prefix; start it with: $start" ] ||
    fail "$given: closing message was: $said"
  # The manifest names the files as the running system sees them, without DESTDIR.
  if grep -q "$stage" "$stage$prefix/share/dovra/install-manifest.txt"; then
    fail "$given: manifest holds staging paths"
  fi

  if [ "$prefix" = /usr/local ]; then
    desktop="$stage$prefix/share/applications/dovra.desktop"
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
  fi

  DOVRA_BUILD_DIR="$build_dir" "$source_dir/scripts/install" --uninstall --prefix "$given" >/dev/null
  left=$(find "$stage" -type f -o -type l)
  [ -z "$left" ] || fail "$given: left after uninstall: $left"
  [ ! -e "$stage$prefix/share/dovra" ] || fail "$given: share/dovra left after uninstall"
done
echo "install and uninstall OK"
