#!/bin/sh
# Fails when a manual page leaves out an exit status or a message text that the
# program's header defines: the host reads both, so the page must list them as they are.
# Usage: check_statuses_documented.sh HEADER PAGE
header=$1 page=$2
# One long line per paragraph, blanks squeezed, so that texts are found whole.
text=$(MANWIDTH=4000 LC_ALL=C.UTF-8 man -l "$page" 2>/dev/null | tr -s ' ')
status=0

messages=$(mktemp) || exit 1
trap 'rm -f "$messages"' EXIT
sed -n 's/^.*const char\* k[A-Za-z]* = "\(.*\)";.*$/\1/p' "$header" | tr -s ' ' > "$messages"
while IFS= read -r message; do
  if ! printf '%s\n' "$text" | grep -qF -- "$message"; then
    printf '%s: message missing: "%s"\n' "$page" "$message"
    status=1
  fi
done < "$messages"

# Statuses are looked for as the tags of the EXIT STATUS section.
statuses=$(printf '%s\n' "$text" | awk '/^[A-Z]/ { on = ($0 == "EXIT STATUS") } on')
for code in $(sed -n 's/^.*k[A-Za-z]* = \(-\{0,1\}[0-9][0-9]*\)[,;].*$/\1/p' "$header"); do
  if ! printf '%s\n' "$statuses" | grep -Eq -- "^ ?${code}( |\$)"; then
    printf '%s: exit status %s not listed\n' "$page" "$code"
    status=1
  fi
done
exit $status
