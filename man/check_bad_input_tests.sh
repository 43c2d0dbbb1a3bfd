#!/bin/sh
# Fails when a row of a reference page's bad-input table ("## What each bad input gets") names
# a test that the build does not have, or names only tests that do not run the built program
# as its host starts it (ctest labels program, large, browser): such a row could stay true in
# the tests while false in use.
# A name in the table's last column is a regular expression that matches part of a ctest name,
# as `ctest -R NAME` takes it; a leading "…" stands for the page's abbreviation, given after
# the page.
# Usage: check_bad_input_tests.sh BUILD_DIR PAGE ABBREVIATION [PAGE ABBREVIATION]...
build=$1
shift
status=0

work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT

# ctest's names, without the parameter text gtest_discover_tests appends.
names() {
    ctest --test-dir "$build" -N "$@" | sed -n 's/^ *Test *#[0-9]*: //p' | sed 's/  # GetParam() = .*$//'
}
names > "$work/all"
names -L '^(program|large|browser)$' > "$work/host"
[ -s "$work/host" ] || { echo "$build: ctest lists no program tests"; exit 1; }

while [ $# -ge 2 ]; do
    page=$1 abbreviation=$2
    shift 2
    awk '
        /^## / { on = ($0 ~ /^## What each bad input gets/); next }
        on && /^\|/ { n = split($0, cells, "|"); if (cells[2] !~ /^ *(Bad input|-+) *$/) print cells[2] "\t" cells[n - 1] }
    ' "$page" > "$work/rows"
    [ -s "$work/rows" ] || { echo "$page: no bad-input table"; status=1; continue; }
    while IFS="$(printf '\t')" read -r what tests; do
        printf '%s\n' "$tests" | grep -o '`[^`]*`' | tr -d '`' | sed "s|^…|$abbreviation|" > "$work/named"
        if [ ! -s "$work/named" ]; then
            printf '%s: row "%s" names no test\n' "$page" "$what"
            status=1
            continue
        fi
        host=0
        while IFS= read -r name; do
            if ! grep -qE -- "$name" "$work/all"; then
                printf '%s: row "%s" names `%s`, which matches no ctest name\n' "$page" "$what" "$name"
                status=1
            fi
            grep -qE -- "$name" "$work/host" && host=1
        done < "$work/named"
        if [ $host = 0 ]; then
            printf '%s: row "%s" names no test that runs the program (labels program, large, browser)\n' "$page" "$what"
            status=1
        fi
    done < "$work/rows"
done
exit $status
