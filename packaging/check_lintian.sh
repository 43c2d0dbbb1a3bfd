#!/bin/sh
# Runs lintian on the built package and fails on any error it reports; warnings and
# notes are printed for the reader.
# Usage: check_lintian.sh PACKAGE_DIR
deb=$(ls "$1"/quorvix-converters_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || { echo "no package in $1"; exit 1; }
if ! command -v lintian >/dev/null 2>&1; then
  echo "lintian is not installed (make deps installs it): package not checked"
  exit 77
fi
report=$(lintian --display-info --pedantic --fail-on error "$deb")
status=$?
printf '%s\n' "$report"
case $status in
  0) echo "lintian reports no error" ;;
  2) echo "lintian reports errors (E: lines above)"; exit 1 ;;
  *) echo "lintian could not check the package (status $status)"; exit 1 ;;
esac
