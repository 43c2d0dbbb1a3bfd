#!/bin/sh
# Fails when groff warns about a manual page, when man cannot render it, or when it
# lacks one of the sections every page here has.
status=0
for page in "$@"; do
  warnings=$(groff -ww -man -z "$page" 2>&1)
  if [ -n "$warnings" ]; then
    printf '%s: groff says:\n%s\n' "$page" "$warnings"
    status=1
  fi
  errors=$(MANWIDTH=80 LC_ALL=C.UTF-8 man -l "$page" 2>&1 >/dev/null)
  if [ -n "$errors" ]; then
    printf '%s: man says:\n%s\n' "$page" "$errors"
    status=1
  fi
  text=$(MANWIDTH=80 LC_ALL=C.UTF-8 man -l "$page" 2>/dev/null)
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS FILES ENVIRONMENT 'EXIT STATUS' EXAMPLES; do
    if ! printf '%s\n' "$text" | grep -qx "$section"; then
      printf '%s: no %s section\n' "$page" "$section"
      status=1
    fi
  done
done
exit $status
